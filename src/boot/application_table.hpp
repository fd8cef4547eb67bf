// The network's applications, read from NR3.DAT, and each station's current application.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "host/host_file.hpp"
#include "protocol/nr3_layout.hpp"

namespace quorvel {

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

// What the boot commands keep between ticks.
struct BootState {
    ApplicationTable applications;
    CurrentApplications current_application{};
};

}  // namespace quorvel
