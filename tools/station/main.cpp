// quorvel-station: a station on the command line. It speaks to a running server through its
// mailbox pNN.nr3 in the server's start directory, exactly as a station does.
//
// Exit status: 0 success, 1 the server or a file answered an error, 2 bad usage, 3 the server
// did not answer in time.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "lib/command_line.hpp"
#include "lib/tool_error.hpp"
#include "station_commands.hpp"

int main(int argc, char** argv) {
    using namespace quorvel::tools;
    CLI::App app(
        "A station of the network on the command line: sends one request through the "
        "mailbox pNN.nr3 of a running quorvel-console and shows the reply.",
        "quorvel-station");
    app.require_subcommand(1);
    StationOptions options;
    app.add_option("-C,--directory", options.directory,
                   "the server's start directory (default: the current directory)")
        ->check(CLI::ExistingDirectory);
    app.add_option("-s,--station", options.station, "station number, 1..31 (default 1)")
        ->check(CLI::Range(1, 31));
    app.add_option("--timeout", options.timeout_seconds,
                   "seconds to wait for each reply (default 10)")
        ->check(CLI::PositiveNumber);

    register_boot_commands(app, options);
    register_file_commands(app, options);
    register_catalogue_commands(app, options);
    register_record_commands(app, options);
    register_service_commands(app, options);
    register_raw_command(app, options);

    return run_command_line(app, argc, argv, "quorvel-station", exit_status::success);
}
