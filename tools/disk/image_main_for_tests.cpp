// Stand-alone front-end of the image subcommands, for tests of the real binary.
#include <CLI/CLI.hpp>

#include "image_commands.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Thomson floppy images in and out of the emulated disks"};
    app.require_subcommand(1);
    int exit_code = quorvel::tools::exit_ok;
    quorvel::tools::add_image_commands(app, exit_code);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? quorvel::tools::exit_ok : quorvel::tools::exit_usage;
    }
    return exit_code;
}
