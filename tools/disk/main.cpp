// quorvel-disk: the emulated disk files and the application table, seen from the host.
//
// Exit status: 0 success, 1 a file could not be read or written or holds bad data, 2 bad usage.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "disk_commands.hpp"
#include "image_commands.hpp"
#include "lib/command_line.hpp"
#include "lib/tool_error.hpp"

int main(int argc, char** argv) {
    using namespace quorvel::tools;
    CLI::App app("Emulated disk files, record files and the application table NR3.DAT.",
                 "quorvel-disk");
    app.require_subcommand(1);

    register_disk_file_commands(app);
    register_application_commands(app);
    register_record_file_commands(app);
    register_demo_command(app);
    add_image_commands(app);

    return run_command_line(app, argc, argv, "quorvel-disk", exit_status::success);
}
