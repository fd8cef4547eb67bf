// catp and cats: a station lists a unit directory in blocks of 17-byte entries.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "disk/disk_state.hpp"
#include "exchange/request.hpp"
#include "protocol/request_layout.hpp"

namespace quorvel {

enum class CatalogueCall { initial, continuation };

using CatalogueName = std::array<char, catalogue::name_size>;

// The 8 + 3 characters that stand for a host name: the first 8 characters before the first full
// stop and the (at most) 3 after it, each filled with spaces. nullopt for a name that begins
// with a full stop, which is never listed.
std::optional<CatalogueName> catalogue_name(std::string_view host_name);

// Position by position: '?' matches anything, any other character only itself (case counts).
bool matches_filter(const CatalogueName& name, const CatalogueName& filter);

// The handler of both commands, told apart by the call.
void list_catalogue(Request& request, DiskState& disk, CatalogueCall call);
void catp(Request& request, DiskState& disk);
void cats(Request& request, DiskState& disk);

}  // namespace quorvel
