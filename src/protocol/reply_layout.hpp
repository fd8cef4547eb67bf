// What each command answers from byte 64: the count of the bytes that follow it (the error code
// and the command's own bytes), the error code at byte 65, then the command's own bytes from
// byte 66. Offsets are mailbox offsets; numbers are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/mailbox_layout.hpp"

namespace quorvel {

namespace reply {
// The count is at mailbox::reply, the error code at mailbox::reply_error.
inline constexpr std::uint32_t own = mailbox::reply_error + 1;  // the command's first own byte
// The room for own bytes: the reply area ends where the data area begins.
inline constexpr std::size_t max_own_size = mailbox::data - own;

// Byte 64 of a reply that carries own_size own bytes.
constexpr std::uint8_t count_for(std::size_t own_size) {
    return static_cast<std::uint8_t>(own_size + 1);
}
// Where the field at a mailbox offset lies among the own bytes.
constexpr std::size_t own_index(std::uint32_t offset) {
    return offset - own;
}
}  // namespace reply

// ecrfi, ferfi, relfi, supfi, supenr, imprim, clear and an unknown command: the error code alone.
namespace short_reply {
inline constexpr std::size_t own_size = 0;
inline constexpr std::uint8_t count = reply::count_for(own_size);
}  // namespace short_reply

// chbin, and dkboot and system through it: three bytes of 0. The data run from byte 128 to the
// end of the mailbox; the reply does not carry their length.
namespace chbin_reply {
inline constexpr std::size_t own_size = 3;
inline constexpr std::uint8_t count = reply::count_for(own_size);
}  // namespace chbin_reply

// ouvfl, ouvfe, crefi and resfi: the logical file number, the file's type and mode, its data
// length (the low 24 bits; resfi gives the end position instead).
namespace open_reply {
inline constexpr std::uint32_t file_number = 66;
inline constexpr std::uint32_t type = 67;
inline constexpr std::uint32_t mode = 68;
inline constexpr std::uint32_t data_length = 69;  // 24-bit
inline constexpr std::size_t own_size = 6;
inline constexpr std::uint8_t count = reply::count_for(own_size);
}  // namespace open_reply

// lirfi: the count of data bytes returned from byte 128.
namespace lirfi_reply {
inline constexpr std::uint32_t returned = 66;  // 16-bit
inline constexpr std::size_t own_size = 2;
inline constexpr std::uint8_t count = reply::count_for(own_size);
}  // namespace lirfi_reply

// catp and cats: the count of entries delivered from byte 128, then a byte that is always 1.
namespace catalogue_reply {
inline constexpr std::uint32_t entry_count = 66;  // 16-bit
inline constexpr std::uint32_t trailer = 68;
inline constexpr std::uint8_t trailer_value = 1;
inline constexpr std::size_t own_size = 3;
inline constexpr std::uint8_t count = reply::count_for(own_size);
}  // namespace catalogue_reply

// chaenr: the count of record bytes delivered from byte 128 (its low 16 bits), a filler byte,
// the record number asked for.
namespace chaenr_reply {
inline constexpr std::uint32_t length = 66;  // 16-bit
inline constexpr std::uint32_t filler = 68;
inline constexpr std::uint8_t filler_value = 0xFF;
inline constexpr std::uint32_t record_number = 69;  // 16-bit
inline constexpr std::size_t own_size = 5;
inline constexpr std::uint8_t count = reply::count_for(own_size);
}  // namespace chaenr_reply

// date: the server's local date and time, then a byte of 0.
namespace date_reply {
inline constexpr std::uint32_t day = 66;
inline constexpr std::uint32_t month = 67;  // 1..12
inline constexpr std::uint32_t year = 68;   // year - 1900, its low 8 bits
inline constexpr std::uint32_t hour = 69;
inline constexpr std::uint32_t minute = 70;
inline constexpr std::uint32_t second = 71;
inline constexpr std::size_t own_size = 7;
inline constexpr std::uint8_t count = reply::count_for(own_size);
}  // namespace date_reply

// sysinf: the six system characteristic bytes.
namespace sysinf_reply {
inline constexpr std::uint32_t characteristics = 66;
inline constexpr std::size_t own_size = 6;
inline constexpr std::uint8_t count = reply::count_for(own_size);
}  // namespace sysinf_reply

// Each layout's last field ends where its own bytes end.
static_assert(open_reply::data_length + 3 == reply::own + open_reply::own_size);
static_assert(lirfi_reply::returned + 2 == reply::own + lirfi_reply::own_size);
static_assert(catalogue_reply::trailer + 1 == reply::own + catalogue_reply::own_size);
static_assert(chaenr_reply::record_number + 2 == reply::own + chaenr_reply::own_size);
static_assert(date_reply::second + 2 == reply::own + date_reply::own_size);  // then a byte of 0
static_assert(sysinf_reply::characteristics + 6 == reply::own + sysinf_reply::own_size);

}  // namespace quorvel
