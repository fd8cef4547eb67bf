// demo: a ready start directory for a first run.
#include <cstdio>

#include "disk_commands.hpp"
#include "host/host_path.hpp"
#include "host/program_command.hpp"
#include "lib/demo_directory.hpp"
#include "text/command_text.hpp"

namespace quorvel::tools {

void register_demo_command(CLI::App& app) {
    auto* demo = app.add_subcommand(
        "demo",
        "Make a start directory to try the server: DIR/a/ with NR3.DAT (application "
        "DEMO, boot file A:DEMO.BIN) and sample files, DIR/b/ empty. Existing files "
        "are kept.");
    auto directory = std::make_shared<std::string>();
    demo->add_option("DIR", *directory, "start directory (created if missing)")->required();
    demo->callback([directory] {
        for (const std::string& line : make_demo_directory(host_path(*directory))) {
            std::printf("%s\n", line.c_str());
        }
        // A command to copy: the directory quoted when it holds a space, the programs by their
        // full paths where PATH does not find them (the zip's folder).
        const std::string shown = command_argument(*directory);
        std::printf("Start %s in %s, then: %s -C %s boot %s -o demo.bin\n",
                    program_command(server_program_name).c_str(), shown.c_str(),
                    program_command(station_tool_name, "quorvel-station").c_str(), shown.c_str(),
                    demo_signature);
    });
}

}  // namespace quorvel::tools
