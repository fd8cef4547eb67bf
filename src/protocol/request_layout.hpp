// Where each command finds its arguments in the request (bytes 0..63) and, for imprim, in the
// data area. Numbers are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

// The FileDescriptorField (bytes 11..22): unit, 8-character name, 3-character extension, each
// text padded with spaces. ouvfl, ouvfe, crefi, chbin, chaenr and supenr carry one.
namespace descriptor {
inline constexpr std::uint32_t unit = 11;
inline constexpr std::uint32_t name = 12;
inline constexpr std::uint32_t extension = 20;
inline constexpr std::size_t name_size = 8;
inline constexpr std::size_t extension_size = 3;
inline constexpr std::size_t size = 1 + name_size + extension_size;
}  // namespace descriptor

inline constexpr std::uint8_t system_unit = 1;  // A:, the system directory
inline constexpr std::uint8_t work_unit = 2;    // B:, the work directory

// dkboot: the application's 32-byte signature.
namespace dkboot_request {
inline constexpr std::uint32_t signature = 11;
inline constexpr std::size_t signature_size = 32;
inline constexpr std::uint8_t length = 43;  // bytes 0..42
}  // namespace dkboot_request

// chbin: the descriptor, then the load mode (shown in the log only).
namespace chbin_request {
inline constexpr std::uint32_t load_mode = 23;
inline constexpr std::uint8_t length = 24;  // bytes 0..23
}  // namespace chbin_request

// crefi: the descriptor, then the new file's type and mode.
namespace crefi_request {
inline constexpr std::uint32_t type = 23;
inline constexpr std::uint32_t mode = 24;
}  // namespace crefi_request

// lirfi and ecrfi: the 16-bit count at byte 4, the logical file number, the 24-bit offset into
// the file's data (0 = first data byte). ferfi carries the number alone.
namespace transfer_request {
inline constexpr std::uint32_t count = 4;
inline constexpr std::uint32_t file_number = 11;
inline constexpr std::uint32_t file_offset = 12;
// The most lirfi delivers in one request.
inline constexpr std::uint32_t max_read_count = 0x6000;
}  // namespace transfer_request

// catp and cats: the room the station has for the listing, the unit and an 11-character filter.
namespace catalogue {
inline constexpr std::uint32_t buffer_size = 4;  // 16-bit: bytes the station has room for
inline constexpr std::uint32_t unit = 11;
inline constexpr std::uint32_t filter = 12;  // 11 characters: 8 of the name, 3 of the extension
inline constexpr std::size_t name_size = 11;
inline constexpr std::size_t base_size = 8;
inline constexpr std::size_t extension_size = 3;
inline constexpr char any_character = '?';
// An entry: the 11 characters, the size (low 24 bits, big-endian), day, month, year - 1900.
inline constexpr std::size_t entry_size = 17;
inline constexpr std::size_t entry_file_size = 11;
inline constexpr std::size_t entry_day = 14;
inline constexpr std::size_t entry_month = 15;
inline constexpr std::size_t entry_year = 16;
// The smallest buffer size that is refused.
inline constexpr std::uint16_t too_small_buffer = 16;
}  // namespace catalogue

// chaenr: the descriptor of the record file, then which record and from where.
namespace chaenr_request {
inline constexpr std::uint32_t requested_length = 4;  // 16-bit
inline constexpr std::uint32_t record_number = 23;    // 16-bit
inline constexpr std::uint32_t offset = 25;           // 24-bit: record bytes to skip
inline constexpr std::uint8_t length = 28;            // bytes 0..27
}  // namespace chaenr_request

// imprim: positions in the data area.
namespace imprim_request {
inline constexpr std::uint64_t count = 0;       // data area 128..129: 16-bit character count
inline constexpr std::uint64_t characters = 2;  // data area from 130
}  // namespace imprim_request

}  // namespace quorvel
