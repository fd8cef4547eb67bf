// quorvel-soak: 31 simulated stations against a running quorvel-console for a set time.
//
//   quorvel-soak --console PATH [--seconds N] [--stations N] [--seed N] [--dir PATH]
//                [--latency-csv FILE] [--timeout SECONDS] [--service MODE] [--log-in-window]
//
// --service runs the console with QUORVEL_SERVICE=MODE (polling, rotation or immediate); by
// default the console's own default. --log-in-window: the program shows its EventLog and
// notices in a window (the Windows dialog behind a wrapper), so stdout and stderr are not
// counted against them.
// Prepares a start directory (A: with NR3.DAT, boot files, data files and a record file; an
// empty B:), starts the console there, and lets every station run a random mix of all the
// commands, each reply checked. At the end it checks every file the stations wrote, the printer
// spool, the EventLog's "poste" lines and the operator notices, then prints the figures, the
// CPU time of the server and of the soak among them. Exit status 1 when anything was lost,
// corrupted or answered wrongly.
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/server_process.hpp"
#include "lib/command_line.hpp"
#include "lib/tool_error.hpp"
#include "soak_checks.hpp"
#include "soak_station.hpp"
#include "soak_world.hpp"

namespace {

using namespace quorvel::soak;
using quorvel::tools::exit_status::bad_usage;

// The console's variable that chooses the way of running, and its values.
constexpr const char* service_variable = "QUORVEL_SERVICE";
const std::vector<std::string> service_modes{"polling", "rotation", "immediate"};

struct Options {
    std::string console;
    int seconds = 20;
    int stations = quorvel::mailbox::last_station;
    std::uint64_t seed = 1;
    std::string directory;  // empty: a fresh temporary one, removed at the end
    std::string latency_csv;
    int timeout_seconds = 60;    // per request
    std::string service;         // QUORVEL_SERVICE for the console
    bool log_in_window = false;  // no EventLog on stdout, no notices on stderr to count
};

constexpr const char* description =
    "Simulated stations against the real server for a set time. quorvel-soak prepares a start\n"
    "directory (A: with NR3.DAT, boot files, data files and a record file; an empty B:), starts\n"
    "quorvel-console there, and lets every station run a random mix of all the requests, each\n"
    "reply checked. At the end it checks every file the stations wrote, the printer spool, the\n"
    "EventLog and the operator notices, then prints the figures (requests, latencies, memory\n"
    "and open files of the server, CPU time of the server and of the soak itself).";

constexpr const char* footer =
    "Exit status: 0 when every check passed, 1 when anything was lost, corrupted or answered\n"
    "wrongly, 2 on bad usage or when the server did not start.";

void add_options(CLI::App& app, Options& options) {
    app.add_option("--console", options.console, "the quorvel-console program to run")->required();
    app.add_option("--seconds", options.seconds, "length of the run (default 20)")
        ->check(CLI::PositiveNumber);
    app.add_option("--stations", options.stations, "number of stations, 1..31 (default 31)")
        ->check(CLI::Range(quorvel::mailbox::first_station, quorvel::mailbox::last_station));
    app.add_option("--seed", options.seed, "seed of the random mix (default 1)");
    app.add_option("--dir", options.directory,
                   "start directory to use and keep (default: a temporary one)");
    app.add_option("--latency-csv", options.latency_csv, "write every request's latency to FILE");
    app.add_option("--timeout", options.timeout_seconds,
                   "longest wait for one reply in seconds (default 60)")
        ->check(CLI::PositiveNumber);
    app.add_option("--service", options.service,
                   "run the console with QUORVEL_SERVICE=MODE: polling, rotation or immediate "
                   "(default: the console's own default)")
        ->check(CLI::IsMember(service_modes));
    app.add_flag("--log-in-window", options.log_in_window,
                 "the program shows its EventLog and notices in its window (the Windows dialog "
                 "behind a wrapper): they are not counted on its stdout and stderr");
}

// The start directory of the run: the one given, kept; or a temporary one, removed at the end
// whatever the outcome.
class StartDirectory {
  public:
    explicit StartDirectory(const std::string& given) : path_(given) {
        if (!path_.empty()) {
            return;
        }
        std::string pattern = std::filesystem::temp_directory_path() / "quorvel-soak-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw quorvel::tools::ToolError(bad_usage, "cannot make a temporary directory");
        }
        path_ = pattern;
        temporary_ = true;
    }
    ~StartDirectory() {
        std::error_code ignored;
        if (temporary_) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    StartDirectory(const StartDirectory&) = delete;
    StartDirectory& operator=(const StartDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    bool temporary_ = false;
};

// The CPU time this process has used so far, all threads, user and system.
std::chrono::nanoseconds own_cpu_time() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto time = [](const timeval& value) {
        return std::chrono::seconds(value.tv_sec) + std::chrono::microseconds(value.tv_usec);
    };
    return time(usage.ru_utime) + time(usage.ru_stime);
}

// Waits for the line that says the server serves, while the server runs.
bool wait_until_serving(quorvel::client::ServerProcess& server) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (server.running() && Clock::now() < deadline) {
        if (server.wait_for_log_line("Le nanoréseau est initialisé.",
                                     std::chrono::milliseconds(100))) {
            return true;
        }
    }
    return false;
}

// Every station runs on its own thread until the deadline.
std::vector<std::unique_ptr<Station>> run_stations(const Options& options, const World& world,
                                                   Findings& findings, Clock::time_point start) {
    std::vector<std::unique_ptr<Station>> stations;
    for (int number = 1; number <= options.stations; ++number) {
        stations.push_back(std::make_unique<Station>(
            number, world, findings, options.seed * 1000 + static_cast<std::uint64_t>(number),
            start, std::chrono::seconds(options.timeout_seconds)));
    }
    const auto deadline = start + std::chrono::seconds(options.seconds);
    std::vector<std::thread> threads;
    for (auto& station : stations) {
        threads.emplace_back([&station, deadline] { station->run(deadline); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    return stations;
}

// Starts the console in the prepared start directory, runs the stations against it, closes it
// and checks everything; the exit status.
int soak(const Options& options, const World& world) {
    // The EventLog (stdout) and the notices (stderr) are counted, not kept.
    quorvel::client::ServerOptions server_options;
    server_options.kept_stdout_lines = 100;
    server_options.kept_stderr_bytes = 4096;
    server_options.stdout_marker = "poste ";
    server_options.stderr_marker = "[ QUORV info]";
    server_options.read_pause = std::chrono::milliseconds(2);
    if (!options.service.empty()) {
        server_options.environment.emplace_back(service_variable, options.service);
    }
    quorvel::client::ServerProcess server(options.console, world.start, server_options);
    if (!wait_until_serving(server)) {
        throw quorvel::tools::ToolError(bad_usage, "the server did not start serving");
    }
    ServerFigures figures;
    figures.fds_start = server.open_descriptors();
    figures.rss_start = server.resident_kib();
    figures.log_lines_start = server.stdout_count().lines;
    figures.log_bytes_start = server.stdout_count().bytes;

    Findings findings;
    const auto start = Clock::now();
    const auto server_cpu_start = server.cpu_time();
    const auto own_cpu_start = own_cpu_time();
    const auto stations = run_stations(options, world, findings, start);
    figures.elapsed = Clock::now() - start;
    figures.server_cpu = server.cpu_time() - server_cpu_start;
    figures.soak_cpu = own_cpu_time() - own_cpu_start;

    figures.alive = server.running();
    figures.fds_end = figures.alive ? server.open_descriptors() : -1;
    figures.rss_end = figures.alive ? server.resident_kib() : -1;
    figures.exit_status = server.quit(std::chrono::seconds(30));
    if (figures.exit_status >= 0) {
        server.wait_for_streams();
    }
    figures.log_lines = server.stdout_count().lines - figures.log_lines_start;
    figures.log_bytes = server.stdout_count().bytes - figures.log_bytes_start;
    figures.poste_lines = server.stdout_count().marked_lines;
    figures.notices = server.stderr_count().marked_lines;

    const char* inherited = std::getenv(service_variable);
    RunReport report{options.stations, options.seed,
                     !options.service.empty() ? options.service
                     : inherited != nullptr   ? inherited
                                              : "(default)"};
    const int errors =
        findings.count() + check_run(world, stations, figures, options.log_in_window, report);
    print_report(report, stations, figures, errors);
    if (!options.latency_csv.empty()) {
        write_latency_csv(options.latency_csv, stations);
    }
    return errors == 0 ? quorvel::tools::exit_status::success : quorvel::tools::exit_status::failed;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int status = quorvel::tools::exit_status::success;
    CLI::App app(description, "quorvel-soak");
    app.footer(footer);
    add_options(app, options);
    app.callback([&] {
        // The server runs in the start directory: its path must not depend on ours.
        options.console = std::filesystem::absolute(options.console).string();
        const StartDirectory start(options.directory);
        World world;
        try {
            world = prepare_world(start.path(), options.seed);
        } catch (const quorvel::tools::ToolError& error) {
            throw quorvel::tools::ToolError(bad_usage, error.what());
        }
        status = soak(options, world);
    });
    return quorvel::tools::run_command_line(app, argc, argv, "quorvel-soak", status);
}
