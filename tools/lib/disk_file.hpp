// Emulated disk files seen from the host: the 128-byte DiskFileHeader, then the data.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "byte_files.hpp"
#include "protocol/disk_file_layout.hpp"

namespace quorvel::tools {

// The most data a disk file can declare: the 24-bit end position counts the header too.
inline constexpr std::uint32_t max_data_length = header::max_end_position - header::size;
inline constexpr std::uint8_t record_file_type = header::record_file_type;

struct HeaderFields {
    std::string magic;  // bytes 0..7, unprintable bytes shown as "."
    std::uint8_t nature = 0;
    std::uint8_t type = 0;
    std::uint8_t mode = 0;
    std::uint32_t end_position = 0;

    // end position - 128, negative for an end position below 128
    std::int64_t data_length() const { return std::int64_t{end_position} - header::size; }
};

// The header fields of a disk file's bytes; a failure ToolError naming `what` when the file is
// shorter than a header.
HeaderFields read_header(std::span<const std::uint8_t> file, const std::string& what);

// True when the file begins with the magic bytes "*NRUSTL*" of a header crefi writes (the
// server itself never compares them).
bool has_disk_file_magic(std::span<const std::uint8_t> file);

// A header as crefi writes it ("*NRUSTL*", eight spaces, nature, type, mode, end position
// 128 + data size, zeros), followed by data. Refuses more data than the end position can count.
Bytes wrap_disk_file(std::span<const std::uint8_t> data, std::uint8_t type, std::uint8_t mode,
                     std::uint8_t nature = 1);

// The data the header declares (end position - 128 bytes from byte 128). Refuses, naming
// `what`, a file without a full header, an end position below 128 and a file shorter than
// its end position.
Bytes declared_data(std::span<const std::uint8_t> file, const std::string& what);

}  // namespace quorvel::tools
