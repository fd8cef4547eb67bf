// Runs a command-line tool to its end, for end-to-end tests: its exit status and what it
// wrote on stdout and stderr.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace quorvel::test {

struct ToolResult {
    int status = -1;  // exit status; 128 + signal when killed; -1 when it did not end in time
    std::string out;
    std::string err;
};

// Runs binary with args (and input on its stdin) in the current directory.
ToolResult run_tool(const std::string& binary, const std::vector<std::string>& args,
                    const std::string& input = "",
                    std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace quorvel::test
