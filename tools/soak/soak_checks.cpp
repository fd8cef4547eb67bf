/*
 * Checks the end state of a soak run and prints its figures. check_run sums each station's
 * requests, expected "poste" lines and notices, counts stalled stations, then compares the files
 * of B: byte for byte, walks the printer spool text by text, and compares the server's exit,
 * stream counts and descriptors. Every mismatch goes to stderr and counts as one error. check_run
 * fills the RunReport counters that print_report later prints, alongside the merged per-command
 * counts and latencies; write_latency_csv writes each latency sample.
 */
#include "soak_checks.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

#include "lib/byte_files.hpp"

namespace quorvel::soak {

namespace {

using Stations = std::vector<std::unique_ptr<Station>>;

// A file the run should have made; empty when it is not there.
Bytes read_if_present(const std::filesystem::path& path) {
    // A missing file reads as empty, so the caller's comparison reports it as a mismatch instead
    // of throwing.
    return std::filesystem::exists(path) ? tools::read_whole_file(path) : Bytes{};
}

double percentile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) {
        return 0;
    }
    // The index truncates fraction × (n − 1): with 101 samples, 0.99 gives index 99, the second
    // largest; with 10 samples, 0.5 gives 4.5, so index 4. An empty list gives 0, so a run without
    // samples still prints.
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

// Every station's texts, each whole and in the station's own order, and nothing else.
int check_spool(const World& world, const Stations& stations, long& texts) {
    const Bytes spool = read_if_present(world.spool());
    // Per station number, the index of the next text expected from it; operator[] starts each at
    // 0.
    std::map<int, std::size_t> next;
    std::map<int, const Station*> by_number;
    for (const auto& station : stations) {
        by_number[station->number()] = station.get();
    }
    std::size_t at = 0;
    int errors = 0;
    while (at < spool.size()) {
        // A text starts with 'Q' and a known station number. A cut header or an unknown number
        // ends the walk, since no later text boundary can then be found.
        if (spool.size() - at < Station::print_header_size || spool[at] != 'Q' ||
            by_number.count(spool[at + 1]) == 0) {
            std::fprintf(stderr, "MISMATCH spool: no text header at byte %zu\n", at);
            return errors + 1;
        }
        // Texts of different stations may interleave, but each station's texts must come in the
        // order it printed them.
        const Station& station = *by_number[spool[at + 1]];
        std::size_t& index = next[station.number()];
        if (index >= station.printed().size()) {
            std::fprintf(stderr, "MISMATCH spool: station %02i printed more than it sent\n",
                         station.number());
            return errors + 1;
        }
        const Bytes& text = station.printed()[index].bytes;
        // The whole recorded text, header included, must sit at this position; the size test keeps
        // std::equal from reading past the end of the spool.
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
    // Only here does checking go on after a fault: a station that printed 5 texts of which the
    // spool held 4 adds one error.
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
int check_own_files(const World& world, const Stations& stations, long& files, long& bytes) {
    int errors = 0;
    for (const auto& station : stations) {
        for (const OwnFile& file : station->own_files()) {
            // Files whose exists flag is false are skipped and not counted.
            if (!file.exists) {
                continue;
            }
            // The expected file is rebuilt from the station's host data, data length, type and
            // mode, so header and data are both compared.
            const Bytes expected =
                disk_file(file.host_data, file.data_length, file.type, file.mode);
            const Bytes actual = read_if_present(world.work_dir() / (file.name + ".DAT"));
            // Files and bytes are counted whether or not they match; bytes is the size actually
            // found.
            ++files;
            bytes += static_cast<long>(actual.size());
            if (actual != expected) {
                // When one file is a prefix of the other, the first difference is at the shorter
                // length.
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

// The EventLog's "poste" lines and the notices against what the stations expect, the server's
// end, and its descriptors: every station closed its files and ended its listings.
int check_server(const ServerFigures& figures, long poste_lines, long notices, bool log_in_window) {
    int errors = 0;
    if (figures.exit_status != 0) {
        // Any nonzero status, including the unset −1, is an error; alive tells whether the server
        // refused to close or had already died.
        std::fprintf(stderr, "MISMATCH the server %s\n",
                     figures.alive ? "did not close on q" : "died during the run");
        ++errors;
    }
    // Line and notice counts are compared only when the server ended with a status (its streams
    // were then drained) and the log is on stdout and stderr; otherwise the counts would be
    // partial.
    const bool streams_counted = figures.exit_status >= 0 && !log_in_window;
    if (streams_counted && figures.poste_lines != poste_lines) {
        std::fprintf(stderr, "MISMATCH EventLog: %ld \"poste\" lines, expected %ld\n",
                     figures.poste_lines, poste_lines);
        ++errors;
    }
    if (streams_counted && figures.notices != notices) {
        std::fprintf(stderr, "MISMATCH %ld operator notices, expected %ld\n", figures.notices,
                     notices);
        ++errors;
    }
    // Only growth is an error; an fds_end of −1, kept for a dead server, never exceeds the start.
    if (figures.fds_end > figures.fds_start) {
        std::fprintf(stderr,
                     "MISMATCH open descriptors (pipes and sockets aside) grew from %ld to %ld\n",
                     figures.fds_start, figures.fds_end);
        ++errors;
    }
    return errors;
}

double milliseconds(std::chrono::nanoseconds time) {
    return std::chrono::duration<double, std::milli>(time).count();
}

// The CPU time of the server and of the soak, each per request and as a share of one core;
// when the soak was busy and took more than the server, the run measured the soak.
void print_cpu(const ServerFigures& figures, long requests, double elapsed) {
    // A negative server CPU time means it is unknown; zero requests would divide by zero below.
    if (figures.server_cpu.count() < 0 || requests == 0) {
        return;
    }
    // Milliseconds ÷ 10 ÷ seconds gives a percentage of one core: 500 ms over 20 s is 2.5 %, and
    // over 10000 requests 50 µs each.
    const auto line = [&](const char* who, std::chrono::nanoseconds cpu) {
        std::printf("CPU %s: %.0f ms, %.1f us per request, %.1f %% of one core\n", who,
                    milliseconds(cpu), 1000 * milliseconds(cpu) / static_cast<double>(requests),
                    milliseconds(cpu) / 10 / elapsed);
    };
    line("server", figures.server_cpu);
    line("soak", figures.soak_cpu);
    // A soak that waits most of the time (a rotation serves 200 requests a second whatever the
    // soak's speed) held nothing back, whatever its share beside an idle server's.
    const auto half_a_core = std::chrono::duration<double>(elapsed / 2);
    if (figures.soak_cpu > figures.server_cpu &&
        std::chrono::duration<double>(figures.soak_cpu) > half_a_core) {
        std::printf(
            "bottleneck: the soak used more CPU than the server; these figures are the soak's, "
            "not the server's\n");
    }
}

}  // namespace

int check_run(const World& world, const Stations& stations, const ServerFigures& figures,
              bool log_in_window, RunReport& report) {
    int errors = 0;
    long poste_lines = 0;
    // The report's counters are added to, so a freshly made report gives this run's totals.
    for (const auto& station : stations) {
        report.requests += station->requests();
        poste_lines += station->expected_poste_lines();
        report.notices += station->expected_notices();
        // A stalled station counts as one error here; this loop prints nothing for it.
        if (station->stalled()) {
            ++errors;
        }
    }
    errors += check_own_files(world, stations, report.files, report.file_bytes);
    errors += check_spool(world, stations, report.texts);
    errors += check_server(figures, poste_lines, report.notices, log_in_window);
    return errors;
}

void print_report(const RunReport& report, const Stations& stations, const ServerFigures& figures,
                  int errors) {
    // A std::map, so commands print in alphabetical order with counts summed over all stations.
    std::map<std::string, long> by_command;
    std::vector<double> latencies;
    for (const auto& station : stations) {
        for (const auto& [command, count] : station->served_by_command()) {
            by_command[command] += count;
        }
        for (const LatencySample& sample : station->samples()) {
            latencies.push_back(sample.latency_ms);
        }
    }
    // Sorted once so percentile can index directly and back() is the maximum.
    std::sort(latencies.begin(), latencies.end());
    const double elapsed = std::chrono::duration<double>(figures.elapsed).count();
    const long requests = report.requests;
    std::printf("quorvel-soak: %d stations, %.1f s, seed %llu, service %s\n", report.stations,
                elapsed, static_cast<unsigned long long>(report.seed), report.service.c_str());
    std::printf("requests served: %ld (%.1f/s)\n", requests,
                static_cast<double>(requests) / elapsed);
    std::printf("  by command:");
    for (const auto& [command, count] : by_command) {
        std::printf(" %s %ld", command.c_str(), count);
    }
    std::printf("\nlatency post->reply ms: p50 %.1f  p99 %.1f  max %.1f\n",
                percentile(latencies, 0.50), percentile(latencies, 0.99),
                latencies.empty() ? 0.0 : latencies.back());
    print_cpu(figures, requests, elapsed);
    std::printf("server fds (pipes and sockets aside): start %ld end %ld\n", figures.fds_start,
                figures.fds_end);
    std::printf("server VmRSS kB: start %ld end %ld\n", figures.rss_start, figures.rss_end);
    // The bytes-per-request figure is 0 when no request was served.
    std::printf("EventLog growth: %ld lines, %ld bytes (%.1f bytes per request)\n",
                figures.log_lines, figures.log_bytes,
                requests > 0
                    ? static_cast<double>(figures.log_bytes) / static_cast<double>(requests)
                    : 0.0);
    std::printf("checked: %ld files of B: (%ld bytes), %ld printed texts, %ld notices\n",
                report.files, report.file_bytes, report.texts, report.notices);
    std::printf("errors: %d\n", errors);
}

// One row per latency sample, station by station in the order each recorded them.
void write_latency_csv(const std::string& path, const Stations& stations) {
    std::ofstream csv(path);
    csv << "seconds,station,command,latency_ms\n";
    for (const auto& station : stations) {
        for (const LatencySample& sample : station->samples()) {
            csv << sample.at_seconds << ',' << sample.station << ',' << sample.command << ','
                << sample.latency_ms << '\n';
        }
    }
}

}  // namespace quorvel::soak
