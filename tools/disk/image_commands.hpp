// The "import" and "export" subcommands that move files between Thomson floppy images and a
// unit directory.
#pragma once

#include <CLI/CLI.hpp>

namespace quorvel::tools {

// Registers the subcommands on app; a failure throws a ToolError (1 for a file or image that
// cannot be used, 2 for bad usage).
void add_image_commands(CLI::App& app);

}  // namespace quorvel::tools
