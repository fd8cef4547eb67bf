// The start directory a soak run prepares, and what the stations expect of it: the files of
// A: (applications, data files, a record file), their catalogue entries and records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "protocol/mailbox_layout.hpp"

namespace quorvel::soak {

using Bytes = std::vector<std::uint8_t>;

Bytes random_bytes(std::mt19937_64& generator, std::size_t size);
// A disk file: the 128-byte header crefi writes (nature 1, type, mode, end position
// 128 + data_length, little-endian), then host_data (which may be shorter than data_length).
Bytes disk_file(const Bytes& host_data, std::uint32_t data_length, std::uint8_t type,
                std::uint8_t mode);

// A file of A: as a station names it (8 + 3 characters) and its host file name.
struct UnitFile {
    std::string name;       // "DATA1"
    std::string extension;  // "DAT"
    std::uint8_t type = 0;
    std::uint8_t mode = 0;
    Bytes data;  // after the header
    std::string host_name() const { return name + "." + extension; }
};

// A record of the record file: the sizes of its blocks, in chain order, and their bytes.
struct Record {
    std::uint16_t number;
    std::vector<Bytes> blocks;
};

struct Application {
    std::string signature;  // padded with spaces to 32 bytes
    std::size_t boot_file;  // index into World::files
};

struct World {
    std::filesystem::path start;
    std::vector<UnitFile> files;  // every file of A: but NR3.DAT and the record file
    std::vector<Application> applications;
    Record short_record;  // one block
    Record long_record;   // two blocks
    std::string record_file_name = "RECORDS";
    // The catalogue of A: (11-character names and sizes), in no particular order.
    std::vector<std::pair<std::string, std::uint32_t>> catalogue;

    std::filesystem::path system_dir() const { return start / "a"; }
    std::filesystem::path work_dir() const { return start / "b"; }
    std::filesystem::path mailbox(int station) const;
    std::filesystem::path spool() const { return start / printer_spool_file; }
};

// Writes A: (NR3.DAT, boot files, data files, the record file) and an empty B: under start.
World prepare_world(const std::filesystem::path& start, std::uint64_t seed);

// The bytes chaenr delivers for a record: whole blocks from offset on, until the block that
// reaches requested_length or the record's last block.
Bytes record_delivery(const Record& record, std::uint32_t offset, std::uint16_t requested_length);

// The 11-character catalogue form of a name and extension: "DATA1   DAT".
std::string listed_name(const std::string& name, const std::string& extension);

}  // namespace quorvel::soak
