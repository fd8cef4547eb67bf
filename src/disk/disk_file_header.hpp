// The 128-byte DiskFileHeader that begins every emulated disk file, and the HeaderBuffer, the
// one server-wide copy of the header read or built last.
#pragma once

#include <array>
#include <cstdint>

#include "host/host_file.hpp"
#include "protocol/disk_file_layout.hpp"

namespace quorvel {

struct HeaderBuffer {
    std::array<std::uint8_t, header::size> bytes{};

    std::uint8_t nature() const { return bytes[header::nature]; }
    std::uint8_t type() const { return bytes[header::type]; }
    std::uint8_t mode() const { return bytes[header::mode]; }
    std::uint32_t end_position() const;
    // end position - 128, as a signed number: negative for an end position below 128.
    std::int32_t data_length() const;

    // The header crefi writes: "*NRUSTL*", eight spaces, nature 1, type, mode, end position 128,
    // zeros up to byte 127.
    void make_fresh(std::uint8_t type, std::uint8_t mode);
    // The file's first 128 bytes; the bytes of a shorter file that are missing count as zero.
    void read_from(const HostFile& file);
};

// The end position the file's header holds now (bytes 19..21); 0 for a file too short to hold
// them.
std::uint32_t read_end_position(const HostFile& file);
// Writes the low 24 bits of position, little-endian, at file offsets 19..21.
bool write_end_position(HostFile& file, std::uint32_t position);

}  // namespace quorvel
