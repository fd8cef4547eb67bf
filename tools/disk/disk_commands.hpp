// The commands of quorvel-disk, one registration function per command family.
#pragma once

#include <CLI/CLI.hpp>

namespace quorvel::tools {

// info, wrap, unwrap
void register_disk_file_commands(CLI::App& app);
// apps (list, add, remove)
void register_application_commands(CLI::App& app);
// record build, record get
void register_record_file_commands(CLI::App& app);
// demo
void register_demo_command(CLI::App& app);

// A byte option value 0..255 given to a command.
inline CLI::Range byte_range() {
    return CLI::Range(0, 255);
}

}  // namespace quorvel::tools
