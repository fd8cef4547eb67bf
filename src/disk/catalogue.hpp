// catp and cats: a station lists a unit directory in blocks of 17-byte entries.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "exchange/request.hpp"

namespace quorvel {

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

enum class CatalogueCall { initial, continuation };

using CatalogueName = std::array<char, catalogue::name_size>;

// The 8 + 3 characters that stand for a host name: the first 8 characters before the first full
// stop and the (at most) 3 after it, each filled with spaces. nullopt for a name that begins
// with a full stop, which is never listed.
std::optional<CatalogueName> catalogue_name(std::string_view host_name);

// Position by position: '?' matches anything, any other character only itself (case counts).
bool matches_filter(const CatalogueName& name, const CatalogueName& filter);

// The handler of both commands, told apart by the call.
void list_catalogue(Request& request, CatalogueCall call);
void catp(Request& request);
void cats(Request& request);

}  // namespace quorvel
