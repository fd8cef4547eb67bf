// catp and cats: a station lists a unit directory in blocks of 17-byte entries.
#pragma once

#include <cstdint>

#include "disk/catalogue_name.hpp"
#include "exchange/request.hpp"

namespace quorvel {

namespace catalogue {
inline constexpr std::uint32_t buffer_size = 4;  // 16-bit: bytes the station has room for
inline constexpr std::uint32_t unit = 11;
inline constexpr std::uint32_t filter = 12;  // 11 characters: 8 of the name, 3 of the extension
// An entry: the 11 characters, the size (low 24 bits, big-endian), day, month, year - 1900.
inline constexpr std::size_t entry_size = 17;
inline constexpr std::size_t entry_file_size = 11;
inline constexpr std::size_t entry_day = 14;
inline constexpr std::size_t entry_month = 15;
inline constexpr std::size_t entry_year = 16;
// The smallest buffer size that is refused.
inline constexpr std::uint16_t too_small_buffer = 16;
}  // namespace catalogue

enum class CatalogueCall { initial, continuation };

// The handler of both commands, told apart by the call.
void list_catalogue(Request& request, CatalogueCall call);
void catp(Request& request);
void cats(Request& request);

}  // namespace quorvel
