// NR3.DAT, the network's table of applications in the system directory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/request_layout.hpp"

namespace quorvel::nr3 {

// Byte 27 holds the entry count in its low 6 bits; the entries of 44 bytes (a 32-byte
// signature, then a 12-byte boot descriptor: unit, name, extension) follow from byte 28.
inline constexpr std::uint32_t count_offset = 27;
inline constexpr std::uint8_t count_mask = 0x3F;
inline constexpr std::uint32_t entries_offset = 28;
inline constexpr std::size_t signature_size = dkboot_request::signature_size;
inline constexpr std::size_t descriptor_size = descriptor::size;
inline constexpr std::size_t entry_size = signature_size + descriptor_size;
inline constexpr std::size_t max_entries = 63;

// Its name on the system unit, as a catalogue shows it (the server finds it in any case).
inline constexpr const char* file_name = "NR3.DAT";
inline constexpr const char* name = "NR3";
inline constexpr const char* extension = "DAT";

}  // namespace quorvel::nr3
