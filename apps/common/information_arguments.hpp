// --help and --version of the front-ends. They take no other argument: anything else on their
// command line is ignored.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

#include "quorvel_version.hpp"

namespace quorvel {

// When an argument is --help or --version (the first of them counts), prints the help or
// "PROGRAM VERSION" on stdout and yields the exit status 0; otherwise nothing.
inline std::optional<int> answer_information_arguments(int argc, char** argv, const char* program,
                                                       const char* help) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            std::fputs(help, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("%s %s\n", program, version);
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace quorvel
