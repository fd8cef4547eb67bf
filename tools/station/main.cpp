// quorvel-station: a station on the command line. It speaks to a running server through its
// mailbox pNN.nr3 in the server's start directory, exactly as a station does.
//
// Exit status: 0 success, 1 the server or a file answered an error, 2 bad usage, 3 the server
// did not answer in time.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <string>

#include "lib/command_line.hpp"
#include "lib/tool_error.hpp"
#include "start_directory.hpp"
#include "station_commands.hpp"
#include "text/command_text.hpp"

namespace {

// CLI11 validators: an empty text accepts the value, any other names the mistake.
std::string check_station(const std::string& text) {
    const bool digits = !text.empty() && text.size() <= 2 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoi(text) < 1 || std::stoi(text) > 31) {
        return "'" + text + "': a station is a number from 1 to 31";
    }
    return "";
}

constexpr double max_timeout_seconds = 86400;

std::string check_timeout(const std::string& text) {
    std::size_t used = 0;
    double seconds = 0;
    try {
        seconds = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || !std::isfinite(seconds) || seconds < 0.001 ||
        seconds > max_timeout_seconds) {
        return "'" + text +
               "': the timeout is a number of seconds from 0.001 to 86400 (e.g. 10 "
               "or 0.5)";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvel::tools;
    const std::string server(quorvel::server_program_name);
    CLI::App app(
        "A station of the network on the command line: sends one request through the "
        "mailbox pNN.nr3 of a running " +
            server +
            " and shows the reply. Disk file names and catalogue filters are turned into upper "
            "case, as a station sends them.",
        "quorvel-station");
    app.require_subcommand(1);
    StationOptions options;
    app.add_option("-C,--directory", options.directory,
                   "the server's start directory, where " + server +
                       " runs (default: the current directory)")
        ->check(check_start_directory);
    app.add_option("-s,--station", options.station, "station number, 1..31 (default 1)")
        ->check(check_station);
    app.add_option("--timeout", options.timeout_seconds,
                   "seconds to wait for each reply (default 10)")
        ->check(check_timeout);

    register_boot_commands(app, options);
    register_file_commands(app, options);
    register_catalogue_commands(app, options);
    register_record_commands(app, options);
    register_service_commands(app, options);
    register_raw_command(app, options);

    const int status = run_command_line(app, argc, argv, "quorvel-station", exit_status::success);
    if (status == exit_status::timeout) {
        std::fprintf(stderr, "quorvel-station: %s\n",
                     unanswered_hint(options.directory, options.station).c_str());
    }
    return status;
}
