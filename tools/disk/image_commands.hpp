// The "import" and "export" subcommands that move files between Thomson floppy images and a
// unit directory.
#pragma once

#include <CLI/CLI.hpp>

namespace quorvel::tools {

// Exit statuses of the subcommands.
inline constexpr int exit_ok = 0;
inline constexpr int exit_file_error = 1;
inline constexpr int exit_usage = 2;

// Registers the subcommands on app; running one sets exit_code.
void add_image_commands(CLI::App& app, int& exit_code);

}  // namespace quorvel::tools
