// The network's applications, read from NR3.DAT, and each station's current application.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "host/host_file.hpp"

namespace quorvel {

// NR3.DAT: byte 27 holds the entry count in its low 6 bits; the entries of 44 bytes (a 32-byte
// signature, then a 12-byte boot descriptor: unit, name, extension) follow from byte 28.
namespace nr3 {
inline constexpr std::uint32_t count_offset = 27;
inline constexpr std::uint8_t count_mask = 0x3F;
inline constexpr std::uint32_t entries_offset = 28;
inline constexpr std::size_t signature_size = 32;
inline constexpr std::size_t descriptor_size = 12;
inline constexpr std::size_t entry_size = signature_size + descriptor_size;
inline constexpr std::size_t max_entries = 63;
}  // namespace nr3

struct ApplicationEntry {
    std::array<std::uint8_t, nr3::signature_size> signature{};
    // The boot descriptor (unit, 8-character name, 3-character extension) and a zero byte after
    // it, so that it can be taken as a byte string ending at its first zero byte.
    std::array<std::uint8_t, nr3::descriptor_size + 1> boot_descriptor{};

    // The boot descriptor up to and including its first zero byte.
    std::span<const std::uint8_t> boot_descriptor_string() const;
};

struct ApplicationTable {
    int count = 0;
    // Room for 64 entries; an entry no initialisation wrote is all zero bytes.
    std::array<ApplicationEntry, 64> entries{};

    // Reads the entries of an open NR3.DAT (bytes past its end count as 255). Entries beyond
    // the count keep what they held.
    void load(const HostFile& nr3_dat);
};

// Each station's current application: the entry it booted last (0 until it boots).
using CurrentApplications = std::array<int, 32>;

}  // namespace quorvel
