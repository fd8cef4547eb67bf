// A command-line program run to its end: its exit status and what it wrote on stdout and
// stderr, byte for byte (tests of the tools and of the programs' command lines).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::client {

struct ProgramResult {
    int status = -1;  // exit status; 128 + signal when killed; -1 when it did not end in time
    std::string out;
    std::string err;
};

// Runs binary (a UTF-8 path) with arguments in working_directory, input written on its stdin,
// which is then closed. A program still running after timeout is killed.
ProgramResult run_program(
    const std::string& binary, const std::vector<std::string>& arguments,
    const std::string& input = "", std::chrono::milliseconds timeout = std::chrono::seconds(60),
    const std::filesystem::path& working_directory = std::filesystem::current_path());

}  // namespace quorvel::client
