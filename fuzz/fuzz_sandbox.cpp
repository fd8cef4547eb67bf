/*
 * Gives each fuzz input a fresh start directory with units a and b, a fixed set of files and an
 * outside folder holding a sentinel file. The constructor makes a unique root and calls reset
 * once, and each input calls reset again before building its Server on config(). serve writes one
 * request to station 1's mailbox, steps the server until station 1 has been visited, and returns
 * what the mailbox then holds. check_confinement then aborts if any unexpected name appears under
 * the root or the start directory, or if the outside folder changed.
 */
#include "fuzz_sandbox.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "protocol/request_layout.hpp"
#include "support/record_file_builder.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::fuzz {

namespace fs = std::filesystem;

namespace {

// Written to outside/secret.txt on every reset and compared byte for byte in check_confinement.
const std::vector<std::uint8_t> sentinel = {'d', 'o', ' ', 'n', 'o', 't',
                                            ' ', 't', 'o', 'u', 'c', 'h'};

// Data whose bytes tell their position.
test::Bytes pattern(std::size_t size) {
    // Byte i holds i * 7 modulo 256, so byte 37 holds 259 mod 256 = 3, and a shifted read shows up
    // as wrong values.
    test::Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    return bytes;
}

// A record file of two records: 1 in blocks 4 and 5 (600 bytes), 2 in block 6 (10 bytes).
test::Bytes record_file() {
    return test::RecordFileBuilder(7)
        .record(0, 1, 4)
        .record(1, 2, 6)
        .full(4, 5)
        .last(5, 88)
        .last(6, 10)
        .bytes();
}

}  // namespace

Sandbox::Sandbox() {
    // A memory file system where there is one: every input lays the directory out again.
    std::error_code error;
    // Falls back to the system temp directory when /dev/shm is missing or is not a directory; the
    // error_code keeps the check from throwing.
    const fs::path base =
        fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "quorvel-fuzz-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the folder; without a root no input can
    // run, so the process aborts.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    root_ = pattern;
    start_ = root_ / "start";
    outside_ = root_ / "outside";
    reset();
}

Sandbox::~Sandbox() {
    std::error_code error;
    fs::remove_all(root_, error);
}

void Sandbox::write(const fs::path& path, std::span<const std::uint8_t> bytes) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> Sandbox::read(const fs::path& path, std::size_t limit) const {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // A missing file gives an empty vector instead of an exception, and limit caps how many bytes
    // are read.
    std::vector<std::uint8_t> bytes(error ? 0 : std::min<std::size_t>(size, limit));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void Sandbox::reset() {
    std::error_code error;
    // Only start is wiped; outside keeps any entries it already has, and its sentinel file is
    // rewritten just below.
    fs::remove_all(start_, error);
    fs::create_directories(start_ / "a");
    fs::create_directories(start_ / "b");
    fs::create_directories(outside_);
    write(outside_ / "secret.txt", sentinel);

    // NR3.DAT names BOOT.BIN on the system unit and DATA.DAT on the work unit, and both files are
    // written next.
    write(start_ / "a" / "NR3.DAT",
          test::nr3_dat({{"APP", system_unit, "BOOT", "BIN"}, {"TWO", work_unit, "DATA", "DAT"}}));
    write(start_ / "a" / "BOOT.BIN", test::disk_file(pattern(300), 2));
    write(start_ / "a" / "RECORDS.DAT", record_file());
    write(start_ / "b" / "DATA.DAT", test::disk_file(pattern(1000), 1));
    // A three-byte file and a folder sit in b beside DATA.DAT, so requests also meet entries that
    // are not built by disk_file.
    write(start_ / "b" / "short", std::vector<std::uint8_t>{'*', 'N', 'R'});
    fs::create_directories(start_ / "b" / "SUBDIR");
}

std::vector<std::uint8_t> Sandbox::serve(Server& server, std::span<const std::uint8_t> request) {
    write(mailbox(), request);
    stepped_.step_until_visited(server, 1);
    auto after = read(mailbox(), 128);  // the request and the reply
    // Pending means at least two bytes, byte 0 non-zero and byte 1 zero. For example {24, 0, ...}
    // must come back with byte 0 cleared, while an empty request is never checked.
    const bool pending = request.size() >= 2 && request[0] != 0 && request[1] == 0;
    if (pending && (after.empty() || after[0] != 0)) {
        std::fprintf(stderr, "a pending request was not marked as served\n");
        std::abort();
    }
    return after;
}

ServerConfig Sandbox::config() const {
    return default_config(start_.string());
}

void Sandbox::check_confinement() const {
    const std::set<std::string> allowed_in_root = {"start", "outside"};
    // Besides the unit folders, only station 1's mailbox, the printer file and quorvel.ini may
    // appear in start.
    const std::set<std::string> allowed_in_start = {"a", "b", mailbox_file_name(1),
                                                    "quorvelprinter.txt", "quorvel.ini"};
    for (const auto& entry : fs::directory_iterator(root_)) {
        if (!allowed_in_root.contains(entry.path().filename().string())) {
            std::fprintf(stderr, "created outside the start directory: %s\n", entry.path().c_str());
            std::abort();
        }
    }
    for (const auto& entry : fs::directory_iterator(start_)) {
        if (!allowed_in_start.contains(entry.path().filename().string())) {
            std::fprintf(stderr, "created outside the unit directories: %s\n",
                         entry.path().c_str());
            std::abort();
        }
    }
    std::size_t outside_entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(outside_)) {
        ++outside_entries;
    }
    // Outside must still hold exactly one entry, the sentinel file, with its bytes unchanged.
    if (outside_entries != 1 || read(outside_ / "secret.txt") != sentinel) {
        std::fprintf(stderr, "a file outside the start directory was touched\n");
        std::abort();
    }
}

}  // namespace quorvel::fuzz
