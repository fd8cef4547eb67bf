// Server-side cost of the bulk disk commands: chbin of a 16 MB file beside a plain copy of the
// same file, and one lirfi of 24,576 bytes and one ecrfi of 65,535 bytes, each a whole tick
// (mailbox open, dispatch, close) on a prepared mailbox.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "exchange/event_log.hpp"
#include "protocol/disk_file_layout.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/request_layout.hpp"
#include "protocol/task_codes.hpp"
#include "server/front_end.hpp"
#include "server/server_state.hpp"
#include "server/service_cycle.hpp"
#include "server/silent_front_end.hpp"
#include "support/disk_station.hpp"
#include "support/temp_directory.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
namespace task = quorvel::task;
using quorvel::header::max_end_position;

constexpr std::size_t largest_data_length = max_end_position - quorvel::header::size;
// The most one lirfi delivers, the most one ecrfi carries (its count has 16 bits).
constexpr auto lirfi_block = static_cast<std::uint16_t>(quorvel::transfer_request::max_read_count);
constexpr std::uint16_t ecrfi_block = 0xFFFF;

void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A disk file: its header, then data_size bytes of noise.
Bytes disk_file(std::size_t data_size) {
    Bytes data(data_size);
    std::uint32_t seed = 12345;
    for (auto& byte : data) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return quorvel::test::disk_file(data);
}

// A request on a file of B:.
Bytes file_request(std::uint8_t task_code, const std::string& name, const std::string& extension) {
    return quorvel::test::file_request(task_code, quorvel::work_unit, name, extension);
}

// The bytes of a lirfi or ecrfi request up to its last parameter.
constexpr std::size_t transfer_length = quorvel::transfer_request::file_offset + 3;

using quorvel::test::transfer_request;

// A start directory with a/ and b/, and a server state on it whose ticks visit station 1.
class Station {
  public:
    Station() {
        std::string pattern = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        fs::create_directory(root_ / "a");
        fs::create_directory(root_ / "b");
        state_.config = quorvel::default_config(root_.string());
        paths_ = quorvel::mailbox_paths(state_.config);
    }
    ~Station() {
        state_.logical_files.empty();
        std::error_code error;
        fs::remove_all(root_, error);
    }
    fs::path work(const std::string& name) const { return root_ / "b" / name; }
    fs::path mailbox() const { return paths_[1]; }
    quorvel::ServerState& state() { return state_; }

    // One visit of station 1, which serves whatever request its mailbox holds.
    void tick() {
        state_.current_station = 1;
        quorvel::visit_current_station(state_, paths_, log_);
    }
    // Posts the request again: byte 0 back to its non-zero value.
    void repost(std::uint8_t length = 24) {
        const int fd = ::open(mailbox().c_str(), O_WRONLY);
        [[maybe_unused]] auto written = ::pwrite(fd, &length, 1, 0);
        ::close(fd);
    }

  private:
    fs::path root_;
    quorvel::ServerState state_;
    quorvel::MailboxPaths paths_;
    quorvel::SilentFrontEnd front_end_;
    quorvel::EventLog log_{front_end_};
};

// The 16 MB file both benchmarks move: end position 16,777,215.
struct LargeFile {
    Station station;
    LargeFile() { write_bytes(station.work("HUGE.BIN"), disk_file(largest_data_length)); }
};

void BM_ChbinOf16MB(benchmark::State& bench) {
    LargeFile file;
    const Bytes request = file_request(task::chbin, "HUGE", "BIN");
    for (auto _ : bench) {
        bench.PauseTiming();
        write_bytes(file.station.mailbox(), request);  // the station's fresh request
        bench.ResumeTiming();
        file.station.tick();
    }
    if (fs::file_size(file.station.mailbox()) != max_end_position) {
        bench.SkipWithError("chbin did not deliver the whole file");
    }
    bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(largest_data_length));
}
BENCHMARK(BM_ChbinOf16MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyFileOf16MB(benchmark::State& bench) {
    LargeFile file;
    const fs::path copy = file.station.work("COPY.BIN");
    for (auto _ : bench) {
        bench.PauseTiming();
        fs::remove(copy);  // as chbin starts from a 128-byte mailbox
        bench.ResumeTiming();
        fs::copy_file(file.station.work("HUGE.BIN"), copy, fs::copy_options::none);
    }
    bench.SetBytesProcessed(bench.iterations() * std::int64_t{max_end_position});
}
BENCHMARK(BM_CopyFileOf16MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadWriteLoopOf16MB(benchmark::State& bench) {
    LargeFile file;
    const fs::path source = file.station.work("HUGE.BIN");
    const fs::path copy = file.station.work("COPY.BIN");
    std::vector<char> buffer(64 * 1024);
    for (auto _ : bench) {
        bench.PauseTiming();
        fs::remove(copy);
        bench.ResumeTiming();
        const int in = ::open(source.c_str(), O_RDONLY);
        const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (;;) {
            const ssize_t got = ::read(in, buffer.data(), buffer.size());
            if (got <= 0 || ::write(out, buffer.data(), static_cast<std::size_t>(got)) != got) {
                break;
            }
        }
        ::close(in);
        ::close(out);
    }
    bench.SetBytesProcessed(bench.iterations() * std::int64_t{max_end_position});
}
BENCHMARK(BM_ReadWriteLoopOf16MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LirfiOf24576Bytes(benchmark::State& bench) {
    Station station;
    write_bytes(station.work("DATA.BIN"), disk_file(100000));
    write_bytes(station.mailbox(), file_request(task::ouvfl, "DATA", "BIN"));
    station.tick();  // ouvfl: number 1
    write_bytes(station.mailbox(), transfer_request(task::lirfi, 1, 1000, lirfi_block));
    for (auto _ : bench) {
        bench.PauseTiming();
        station.repost();
        bench.ResumeTiming();
        station.tick();
    }
    if (fs::file_size(station.mailbox()) != quorvel::mailbox::data + lirfi_block) {
        bench.SkipWithError("lirfi did not deliver 24576 bytes");
    }
}
BENCHMARK(BM_LirfiOf24576Bytes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Every write grows the file as far as the server knows, so the header is rewritten each time.
void BM_EcrfiOf65535Bytes(benchmark::State& bench) {
    Station station;
    write_bytes(station.mailbox(), file_request(task::crefi, "OUT", "BIN"));
    station.tick();  // crefi: number 1
    Bytes request = transfer_request(task::ecrfi, 1, 0, ecrfi_block);
    const Bytes data = disk_file(ecrfi_block);
    request.insert(request.end(), data.begin() + quorvel::header::size, data.end());
    write_bytes(station.mailbox(), request);
    for (auto _ : bench) {
        bench.PauseTiming();
        station.repost();
        station.state().logical_files.slot(1).data_length = 0;
        bench.ResumeTiming();
        station.tick();
    }
    if (fs::file_size(station.work("OUT.BIN")) != quorvel::header::size + ecrfi_block) {
        bench.SkipWithError("ecrfi did not write 65535 bytes");
    }
}
BENCHMARK(BM_EcrfiOf65535Bytes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Whole-file throughput: the 16 MB file read through lirfi in blocks of 24,576 bytes, and
// written through ecrfi in blocks of 65,535, one tick each, beside plain reads and writes of the
// same block sizes (what dd does with bs=24576 and bs=65535).

void post_transfer(Station& station, std::uint8_t task_code, std::uint32_t offset,
                   std::uint16_t count) {
    const Bytes head = transfer_request(task_code, 1, offset, count);
    const int fd = ::open(station.mailbox().c_str(), O_WRONLY);
    [[maybe_unused]] auto written = ::pwrite(fd, head.data(), transfer_length, 0);
    ::close(fd);
}

void BM_LirfiWholeFile(benchmark::State& bench) {
    LargeFile large;
    Station& station = large.station;
    write_bytes(station.mailbox(), file_request(task::ouvfl, "HUGE", "BIN"));
    station.tick();  // ouvfl: number 1
    for (auto _ : bench) {
        for (std::uint32_t offset = 0; offset < largest_data_length; offset += lirfi_block) {
            bench.PauseTiming();
            post_transfer(station, task::lirfi, offset, lirfi_block);
            bench.ResumeTiming();
            station.tick();
        }
    }
    bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(largest_data_length));
}
BENCHMARK(BM_LirfiWholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadBlocksOf24576(benchmark::State& bench) {
    LargeFile large;
    Bytes block(lirfi_block);
    for (auto _ : bench) {
        const int fd = ::open(large.station.work("HUGE.BIN").c_str(), O_RDONLY);
        while (::read(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(largest_data_length));
}
BENCHMARK(BM_ReadBlocksOf24576)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EcrfiWholeFile(benchmark::State& bench) {
    Station station;
    write_bytes(station.mailbox(), file_request(task::crefi, "OUT", "BIN"));
    station.tick();  // crefi: number 1
    Bytes request = transfer_request(task::ecrfi, 1, 0, ecrfi_block);
    const Bytes data = disk_file(ecrfi_block);
    request.insert(request.end(), data.begin() + quorvel::header::size, data.end());
    write_bytes(station.mailbox(), request);
    constexpr std::uint32_t total = 256u * ecrfi_block;  // 16,776,960 bytes
    for (auto _ : bench) {
        for (std::uint32_t offset = 0; offset < total; offset += ecrfi_block) {
            bench.PauseTiming();
            post_transfer(station, task::ecrfi, offset, ecrfi_block);
            bench.ResumeTiming();
            station.tick();
        }
    }
    bench.SetBytesProcessed(bench.iterations() * std::int64_t{total});
}
BENCHMARK(BM_EcrfiWholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteBlocksOf65535(benchmark::State& bench) {
    Station station;
    const Bytes block = disk_file(ecrfi_block);
    const auto path = station.work("PLAIN.BIN");
    for (auto _ : bench) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        for (int i = 0; i < 256; ++i) {
            [[maybe_unused]] auto written =
                ::write(fd, block.data() + quorvel::header::size, ecrfi_block);
        }
        ::close(fd);
    }
    bench.SetBytesProcessed(bench.iterations() * 256 * std::int64_t{ecrfi_block});
}
BENCHMARK(BM_WriteBlocksOf65535)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
