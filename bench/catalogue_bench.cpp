// Server-side cost of a catalogue listing and of a record load, each request served the way a
// tick serves it: open the mailbox, dispatch, close.
//
//   ninja -C build quorvel_catalogue_bench && build/bench/quorvel_catalogue_bench
//
// BM_CatalogueListing lists 10,000 files with a buffer of 512 (catp, then cats to the end);
// BM_LsLong runs `ls -l` on the same directory in the same run. Compare their per_entry.
//
// In a unit of 200,000 files: BM_LargeUnit* serve an ouvfl whose name is found only by the
// lookup that ignores case, and a catp whose filter matches nothing. "First" is the first such
// request after the directory changed (the unit's listing is taken again); "Later" are the
// requests that follow while it stays unchanged. BM_LargeUnitScanOfTheDirectory is one pass over
// the directory comparing names, what each such request cost when every one scanned the unit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "exchange/event_log.hpp"
#include "host/host_file.hpp"
#include "host/name_lookup.hpp"
#include "protocol/byte_order.hpp"
#include "protocol/error_code.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/reply_layout.hpp"
#include "protocol/request_layout.hpp"
#include "protocol/task_codes.hpp"
#include "server/dispatcher.hpp"
#include "server/front_end.hpp"
#include "server/server_state.hpp"
#include "server/silent_front_end.hpp"
#include "support/record_file_builder.hpp"
#include "support/temp_directory.hpp"

namespace quorvel {
namespace {

constexpr int listed_files = 10000;

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A start directory with b/ holding 10,000 small files and REC.DAT, a 256 KiB record file whose
// record 1 is a chain of 128 full blocks (64 KiB).
struct StartDirectory {
    StartDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path = pattern;
        std::filesystem::create_directories(path / "a");
        std::filesystem::create_directories(path / "list");
        std::filesystem::create_directories(path / "b");
        for (int i = 0; i < listed_files; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "FILE%04i.BAS", i);
            write_bytes(path / "list" / name, std::vector<std::uint8_t>(100, 'x'));
        }
        // Record 1 starts at block 4 and runs through block 131.
        quorvel::test::RecordFileBuilder record(512);
        record.record(0, 1, 4);
        for (std::uint16_t block = 4; block < 131; ++block) {
            record.full(block, static_cast<std::uint16_t>(block + 1));
        }
        record.last(131, 512);
        write_bytes(path / "b" / "REC.DAT", record.bytes());
    }
    ~StartDirectory() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::filesystem::path path;
};

StartDirectory& start_directory() {
    static StartDirectory directory;
    return directory;
}

struct Station {
    explicit Station(const std::string& work_directory) : log(front_end) {
        const auto& root = start_directory().path;
        state.config.start_directory = root.string();
        state.config.system_directory = (root / "a").string() + "/";
        state.config.work_directory = work_directory;
        state.current_station = 1;
        mailbox_path = (root / mailbox_file_name(1)).string();
    }
    // Posts the request the way a station does (written over the old one, never truncating
    // the mailbox), then serves it as one tick does. Only the serving counts in served_seconds.
    // Returns the mailbox's first 128 bytes.
    std::array<std::uint8_t, mailbox::block_size> serve(const std::vector<std::uint8_t>& request) {
        if (!std::filesystem::exists(mailbox_path)) {
            write_bytes(mailbox_path, request);
        }
        HostFile::open(mailbox_path, HostFile::Mode::read_write)->write_at(0, request);
        std::array<std::uint8_t, mailbox::block_size> reply{};
        const auto start = std::chrono::steady_clock::now();
        {
            auto mailbox = StationMailbox::open(mailbox_path);
            serve_request(task_table(), state, *mailbox, log);
        }
        served_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        HostFile::open(mailbox_path, HostFile::Mode::read)->read_at(0, reply);
        return reply;
    }
    double served_seconds = 0;
    SilentFrontEnd front_end;
    EventLog log;
    ServerState state;
    std::string mailbox_path;
};

// catp or cats of every file of B:, 512 bytes of room.
std::vector<std::uint8_t> catalogue_request(std::uint8_t command) {
    auto request = test::request(task::network_application, command, mailbox::reply,
                                 catalogue::filter + catalogue::name_size);
    write_be16(request, catalogue::buffer_size, 512);
    request[catalogue::unit] = work_unit;
    std::fill_n(request.begin() + catalogue::filter, catalogue::name_size,
                catalogue::any_character);
    return request;
}

void BM_CatalogueListing(benchmark::State& bench) {
    Station station((start_directory().path / "list").string() + "/");
    const auto catp = catalogue_request(task::catp);
    const auto cats = catalogue_request(task::cats);
    for (auto _ : bench) {
        station.served_seconds = 0;
        int entries = 0;
        auto reply = station.serve(catp);
        for (;;) {
            entries += read_be16(reply, catalogue_reply::entry_count);
            if (reply[mailbox::reply_error] != 0) {
                break;
            }
            reply = station.serve(cats);
        }
        if (entries != listed_files) {
            bench.SkipWithError("not every file was listed");
            return;
        }
        bench.SetIterationTime(station.served_seconds);
    }
    bench.counters["per_entry"] = benchmark::Counter(
        listed_files, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CatalogueListing)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LsLong(benchmark::State& bench) {
    const std::string command =
        "ls -l '" + (start_directory().path / "list").string() + "' > /dev/null";
    for (auto _ : bench) {
        if (std::system(command.c_str()) != 0) {
            bench.SkipWithError("ls -l failed");
            return;
        }
    }
    bench.counters["per_entry"] = benchmark::Counter(
        listed_files, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LsLong)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecordLoad64KiB(benchmark::State& bench) {
    Station station((start_directory().path / "b").string() + "/");
    auto request = test::request(task::network_application, task::chaenr, mailbox::reply,
                                 chaenr_request::length);
    write_be16(request, chaenr_request::requested_length, 0xFFFF);
    test::set_descriptor(request, work_unit, "REC", "DAT");
    write_be16(request, chaenr_request::record_number, 1);
    for (auto _ : bench) {
        station.served_seconds = 0;
        const auto reply = station.serve(request);
        bench.SetIterationTime(station.served_seconds);
        // 65,536 bytes: the low 16 bits of the length are 0.
        if (reply[mailbox::reply_error] != 0 || read_be16(reply, chaenr_reply::length) != 0) {
            bench.SkipWithError("record not loaded");
            return;
        }
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * 65536);
}
BENCHMARK(BM_RecordLoad64KiB)->Unit(benchmark::kMicrosecond)->UseManualTime();

constexpr int large_unit_files = 200000;

// b/ with 200,000 files named in lower case; created once, and left alone long enough for its
// listing to be kept (a listing of a directory changed within the last two seconds is not).
struct LargeUnit {
    LargeUnit() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-large-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path = pattern;
        std::filesystem::create_directories(path / "a");
        std::filesystem::create_directories(path / "b");
        for (int i = 0; i < large_unit_files; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f%07i.bas", i);
            std::ofstream(path / "b" / name);
        }
        settle();
    }
    ~LargeUnit() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    // A change of the unit: an entry comes and goes.
    void change() {
        std::ofstream(path / "b" / "touch.tmp");
        std::filesystem::remove(path / "b" / "touch.tmp");
    }
    void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(2100)); }
    std::filesystem::path path;
};

LargeUnit& large_unit() {
    static LargeUnit unit;
    return unit;
}

struct LargeUnitStation {
    LargeUnitStation() : log(front_end) {
        const auto& root = large_unit().path;
        state.config.start_directory = root.string();
        state.config.system_directory = (root / "a").string() + "/";
        state.config.work_directory = (root / "b").string() + "/";
        state.current_station = 1;
        mailbox_path = (root / mailbox_file_name(1)).string();
        write_bytes(mailbox_path, std::vector<std::uint8_t>(128, 0));
    }
    // Serves one request as a tick does; returns the reply's error code.
    std::uint8_t serve(const std::vector<std::uint8_t>& request) {
        HostFile::open(mailbox_path, HostFile::Mode::read_write)->write_at(0, request);
        {
            auto mailbox = StationMailbox::open(mailbox_path);
            serve_request(task_table(), state, *mailbox, log);
        }
        // The number ouvfl hands out goes back, so the table never fills.
        state.logical_files.slot(1).file.reset();
        std::uint8_t error = 0xFF;
        HostFile::open(mailbox_path, HostFile::Mode::read)
            ->read_at(mailbox::reply_error, std::span(&error, 1));
        return error;
    }
    SilentFrontEnd front_end;
    EventLog log;
    ServerState state;
    std::string mailbox_path;
};

std::vector<std::uint8_t> upper_case_ouvfl() {
    auto request = test::request(task::network_application, task::ouvfl, mailbox::reply,
                                 descriptor::unit + descriptor::size);
    test::set_descriptor(request, work_unit, "F0123456", "BAS");  // the host holds f0123456.bas
    return request;
}

std::vector<std::uint8_t> catp_matching_nothing() {
    auto request = catalogue_request(task::catp);
    const std::string filter = "NOSUCH??XYZ";
    std::copy(filter.begin(), filter.end(), request.begin() + catalogue::filter);
    return request;
}

// expected: the error code every request must answer.
void serve_large_unit(benchmark::State& bench, const std::vector<std::uint8_t>& request,
                      std::uint8_t expected, bool after_a_change) {
    LargeUnitStation station;
    if (!after_a_change) {
        station.serve(request);  // the listing is taken once, before the timed requests
    }
    for (auto _ : bench) {
        if (after_a_change) {
            bench.PauseTiming();
            large_unit().change();
            bench.ResumeTiming();
        }
        if (station.serve(request) != expected) {
            bench.SkipWithError("unexpected reply");
            return;
        }
    }
    if (after_a_change) {
        large_unit().settle();
    }
}

void BM_LargeUnitLookupFirst(benchmark::State& bench) {
    serve_large_unit(bench, upper_case_ouvfl(), 0, true);
}
void BM_LargeUnitLookupLater(benchmark::State& bench) {
    serve_large_unit(bench, upper_case_ouvfl(), 0, false);
}
void BM_LargeUnitCatpMatchingNothingFirst(benchmark::State& bench) {
    serve_large_unit(bench, catp_matching_nothing(), to_byte(ErrorCode::not_found), true);
}
void BM_LargeUnitCatpMatchingNothingLater(benchmark::State& bench) {
    serve_large_unit(bench, catp_matching_nothing(), to_byte(ErrorCode::not_found), false);
}
// What every such request cost when each one went through the directory: one pass over its
// entries, comparing names ignoring case.
void BM_LargeUnitScanOfTheDirectory(benchmark::State& bench) {
    const auto unit = large_unit().path / "b";
    for (auto _ : bench) {
        int matches = 0;
        for (const auto& entry : std::filesystem::directory_iterator(unit)) {
            matches += equal_ignoring_ascii_case(entry.path().filename().string(), "F0123456.BAS");
        }
        if (matches != 1) {
            bench.SkipWithError("the file was not found");
            return;
        }
    }
}
BENCHMARK(BM_LargeUnitScanOfTheDirectory)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LargeUnitLookupFirst)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LargeUnitLookupLater)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargeUnitCatpMatchingNothingFirst)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LargeUnitCatpMatchingNothingLater)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel
