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
// spool, the EventLog's "poste" lines and the operator notices, then prints the figures. Exit
// status 1 when anything was lost, corrupted or answered wrongly.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "client/server_process.hpp"
#include "lib/byte_files.hpp"
#include "lib/tool_error.hpp"
#include "quorvel_version.hpp"
#include "server/service_loop.hpp"
#include "soak_station.hpp"
#include "soak_world.hpp"

namespace {

using namespace quorvel::soak;

struct Options {
    std::string console;
    int seconds = 20;
    int stations = 31;
    std::uint64_t seed = 1;
    std::string directory;  // empty: a fresh temporary one, removed at the end
    std::string latency_csv;
    int timeout_seconds = 60;    // per request
    std::string service;         // QUORVEL_SERVICE for the console
    bool log_in_window = false;  // no EventLog on stdout, no notices on stderr to count
};

void usage() {
    std::fprintf(stderr,
                 "usage: quorvel-soak --console PATH [--seconds N] [--stations 1..31] [--seed N]"
                 " [--dir PATH] [--latency-csv FILE] [--timeout SECONDS]"
                 " [--service polling|rotation|immediate] [--log-in-window]\n");
}

constexpr const char* help_text =
    "Usage: quorvel-soak --console PATH [OPTION]...\n"
    "\n"
    "Simulated stations against the real server for a set time. quorvel-soak prepares a start\n"
    "directory (A: with NR3.DAT, boot files, data files and a record file; an empty B:), starts\n"
    "quorvel-console there, and lets every station run a random mix of all the requests, each\n"
    "reply checked. At the end it checks every file the stations wrote, the printer spool, the\n"
    "EventLog and the operator notices, then prints the figures (requests, latencies, memory\n"
    "and open files of the server).\n"
    "\n"
    "Options:\n"
    "  --console PATH       the quorvel-console program to run (required)\n"
    "  --seconds N          length of the run (default 20)\n"
    "  --stations N         number of stations, 1..31 (default 31)\n"
    "  --seed N             seed of the random mix (default 1)\n"
    "  --dir PATH           start directory to use and keep (default: a temporary one)\n"
    "  --latency-csv FILE   write every request's latency to FILE\n"
    "  --timeout SECONDS    longest wait for one reply (default 60)\n"
    "  --service MODE       run the console with QUORVEL_SERVICE=MODE: polling, rotation or\n"
    "                       immediate (default: the console's own default)\n"
    "  --log-in-window      the program shows its EventLog and notices in its window (the\n"
    "                       Windows dialog behind a wrapper): they are not counted on its\n"
    "                       stdout and stderr\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Exit status: 0 when every check passed, 1 when anything was lost, corrupted or answered\n"
    "wrongly, 2 on bad usage or when the server did not start.\n";

// The command line through CLI11; false (after a message) when it cannot be used.
bool parse(int argc, char** argv, Options& options) {
    CLI::App app("Simulated stations against the real server for a set time.", "quorvel-soak");
    app.set_help_flag();  // --help alone prints help_text
    app.add_option("--console", options.console)->required();
    app.add_option("--seconds", options.seconds)->check(CLI::PositiveNumber);
    app.add_option("--stations", options.stations)->check(CLI::Range(1, 31));
    app.add_option("--seed", options.seed);
    app.add_option("--dir", options.directory);
    app.add_option("--latency-csv", options.latency_csv);
    app.add_option("--timeout", options.timeout_seconds)->check(CLI::PositiveNumber);
    app.add_flag("--log-in-window", options.log_in_window);
    app.add_option("--service", options.service)->check([](const std::string& value) {
        return quorvel::parse_service_mode(value) ? std::string() : "unknown way of running";
    });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "quorvel-soak: %s\n", error.what());
        return false;
    }
    return true;
}

// A file the run should have made; empty when it is not there.
Bytes read_if_present(const std::filesystem::path& path) {
    return std::filesystem::exists(path) ? quorvel::tools::read_whole_file(path) : Bytes{};
}

double percentile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) {
        return 0;
    }
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

// Every station's texts, each whole and in the station's own order, and nothing else.
int check_spool(const World& world, const std::vector<std::unique_ptr<Station>>& stations,
                long& texts) {
    const Bytes spool = read_if_present(world.spool());
    std::map<int, std::size_t> next;
    std::map<int, const Station*> by_number;
    for (const auto& station : stations) {
        by_number[station->number()] = station.get();
    }
    std::size_t at = 0;
    int errors = 0;
    while (at < spool.size()) {
        if (spool.size() - at < Station::print_header_size || spool[at] != 'Q' ||
            by_number.count(spool[at + 1]) == 0) {
            std::fprintf(stderr, "MISMATCH spool: no text header at byte %zu\n", at);
            return errors + 1;
        }
        const Station& station = *by_number[spool[at + 1]];
        std::size_t& index = next[station.number()];
        if (index >= station.printed().size()) {
            std::fprintf(stderr, "MISMATCH spool: station %02i printed more than it sent\n",
                         station.number());
            return errors + 1;
        }
        const Bytes& text = station.printed()[index].bytes;
        if (spool.size() - at < text.size() ||
            !std::equal(text.begin(), text.end(), spool.begin() + static_cast<long>(at))) {
            std::fprintf(stderr, "MISMATCH spool: text %zu of station %02i differs at byte %zu\n",
                         index, station.number(), at);
            return errors + 1;
        }
        at += text.size();
        ++index;
        ++texts;
    }
    for (const auto& station : stations) {
        if (next[station->number()] != station->printed().size()) {
            std::fprintf(stderr, "MISMATCH spool: texts of station %02i missing\n",
                         station->number());
            ++errors;
        }
    }
    return errors;
}

// The files of B: byte for byte: header with the end position the stations made, then data.
int check_own_files(const World& world, const std::vector<std::unique_ptr<Station>>& stations,
                    long& files, long& bytes) {
    int errors = 0;
    for (const auto& station : stations) {
        for (const OwnFile& file : station->own_files()) {
            if (!file.exists) {
                continue;
            }
            const Bytes expected =
                disk_file(file.host_data, file.data_length, file.type, file.mode);
            const Bytes actual = read_if_present(world.work_dir() / (file.name + ".DAT"));
            ++files;
            bytes += static_cast<long>(actual.size());
            if (actual != expected) {
                const auto first =
                    std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
                std::fprintf(stderr,
                             "MISMATCH file %s.DAT: %zu bytes, expected %zu, first difference at "
                             "byte %ld\n",
                             file.name.c_str(), actual.size(), expected.size(),
                             static_cast<long>(first.first - actual.begin()));
                ++errors;
            }
        }
    }
    return errors;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(help_text, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quorvel-soak %s\n", quorvel::version);
        return 0;
    }
    Options options;
    if (!parse(argc, argv, options)) {
        usage();
        return 2;
    }
    if (!options.service.empty()) {
        ::setenv(quorvel::service_variable, options.service.c_str(), 1);  // the console's
    }
    // The server runs in the start directory: its path must not depend on ours.
    options.console = std::filesystem::absolute(options.console).string();
    std::filesystem::path start = options.directory;
    const bool temporary = start.empty();
    if (temporary) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-soak-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 2;
        }
        start = pattern;
    }
    // A temporary start directory goes at the end of the run, whatever its outcome.
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup() {
            std::error_code ignored;
            if (!path.empty()) {
                std::filesystem::remove_all(path, ignored);
            }
        }
    } cleanup{temporary ? start : std::filesystem::path{}};
    World world;
    try {
        world = prepare_world(start, options.seed);
    } catch (const quorvel::tools::ToolError& error) {
        std::fprintf(stderr, "quorvel-soak: %s\n", error.what());
        return 2;
    }
    int errors = 0;
    {
        // The EventLog (stdout) and the notices (stderr) are counted, not kept.
        quorvel::client::ServerOptions server_options;
        server_options.kept_stdout_lines = 100;
        server_options.kept_stderr_bytes = 4096;
        server_options.stdout_marker = "poste ";
        server_options.stderr_marker = "[ QUORV info]";
        quorvel::client::ServerProcess server(options.console, start, server_options);
        if (!wait_until_serving(server)) {
            std::fprintf(stderr, "quorvel-soak: the server did not start serving\n");
            return 2;
        }
        const long fds_start = server.open_descriptors();
        const long rss_start = server.resident_kib();
        const long log_lines_start = server.stdout_count().lines;
        const long log_bytes_start = server.stdout_count().bytes;

        Findings findings;
        const auto run_start = Clock::now();
        const auto deadline = run_start + std::chrono::seconds(options.seconds);
        std::vector<std::unique_ptr<Station>> stations;
        for (int number = 1; number <= options.stations; ++number) {
            stations.push_back(std::make_unique<Station>(
                number, world, findings, options.seed * 1000 + static_cast<std::uint64_t>(number),
                run_start, std::chrono::seconds(options.timeout_seconds)));
        }
        std::vector<std::thread> threads;
        for (auto& station : stations) {
            threads.emplace_back([&station, deadline] { station->run(deadline); });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - run_start).count();
        const bool alive = server.running();
        const long fds_end = alive ? server.open_descriptors() : -1;
        const long rss_end = alive ? server.resident_kib() : -1;
        const int exit_status = server.quit(std::chrono::seconds(30));
        if (exit_status >= 0) {
            server.wait_for_streams();
        }

        errors += findings.count();
        long requests = 0;
        long poste_lines = 0;
        long notices = 0;
        std::map<std::string, long> by_command;
        std::vector<double> latencies;
        for (const auto& station : stations) {
            requests += station->requests();
            poste_lines += station->expected_poste_lines();
            notices += station->expected_notices();
            for (const auto& [command, count] : station->served_by_command()) {
                by_command[command] += count;
            }
            for (const LatencySample& sample : station->samples()) {
                latencies.push_back(sample.latency_ms);
            }
            if (station->stalled()) {
                ++errors;
            }
        }
        long files = 0;
        long file_bytes = 0;
        long texts = 0;
        errors += check_own_files(world, stations, files, file_bytes);
        errors += check_spool(world, stations, texts);
        if (exit_status != 0) {
            std::fprintf(stderr, "MISMATCH the server %s\n",
                         alive ? "did not close on q" : "died during the run");
            ++errors;
        }
        if (exit_status >= 0 && !options.log_in_window &&
            server.stdout_count().marked_lines != poste_lines) {
            std::fprintf(stderr, "MISMATCH EventLog: %ld \"poste\" lines, expected %ld\n",
                         server.stdout_count().marked_lines.load(), poste_lines);
            ++errors;
        }
        if (exit_status >= 0 && !options.log_in_window &&
            server.stderr_count().marked_lines != notices) {
            std::fprintf(stderr, "MISMATCH %ld operator notices, expected %ld\n",
                         server.stderr_count().marked_lines.load(), notices);
            ++errors;
        }
        // Every station closed its files and ended its listings: nothing may stay open.
        if (fds_end > fds_start) {
            std::fprintf(stderr, "MISMATCH open descriptors (pipes aside) grew from %ld to %ld\n",
                         fds_start, fds_end);
            ++errors;
        }

        std::sort(latencies.begin(), latencies.end());
        const long log_lines = server.stdout_count().lines - log_lines_start;
        const long log_bytes = server.stdout_count().bytes - log_bytes_start;
        const char* service = std::getenv(quorvel::service_variable);
        std::printf("quorvel-soak: %d stations, %.1f s, seed %llu, service %s\n", options.stations,
                    elapsed, static_cast<unsigned long long>(options.seed),
                    service != nullptr ? service : "(default)");
        std::printf("requests served: %ld (%.1f/s)\n", requests,
                    static_cast<double>(requests) / elapsed);
        std::printf("  by command:");
        for (const auto& [command, count] : by_command) {
            std::printf(" %s %ld", command.c_str(), count);
        }
        std::printf("\nlatency post->reply ms: p50 %.1f  p99 %.1f  max %.1f\n",
                    percentile(latencies, 0.50), percentile(latencies, 0.99),
                    latencies.empty() ? 0.0 : latencies.back());
        std::printf("server fds (pipes aside): start %ld end %ld\n", fds_start, fds_end);
        std::printf("server VmRSS kB: start %ld end %ld\n", rss_start, rss_end);
        std::printf(
            "EventLog growth: %ld lines, %ld bytes (%.1f bytes per request)\n", log_lines,
            log_bytes,
            requests > 0 ? static_cast<double>(log_bytes) / static_cast<double>(requests) : 0.0);
        std::printf("checked: %ld files of B: (%ld bytes), %ld printed texts, %ld notices\n", files,
                    file_bytes, texts, notices);
        std::printf("errors: %d\n", errors);

        if (!options.latency_csv.empty()) {
            std::ofstream csv(options.latency_csv);
            csv << "seconds,station,command,latency_ms\n";
            for (const auto& station : stations) {
                for (const LatencySample& sample : station->samples()) {
                    csv << sample.at_seconds << ',' << sample.station << ',' << sample.command
                        << ',' << sample.latency_ms << '\n';
                }
            }
        }
    }
    return errors == 0 ? 0 : 1;
}
