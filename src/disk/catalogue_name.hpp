// The 8 + 3 characters that stand for a host name in a catalogue, and the filter that selects
// them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "protocol/request_layout.hpp"

namespace quorvel {

using CatalogueName = std::array<char, catalogue::name_size>;

// The first 8 characters before the first full stop and the (at most) 3 after it, each filled
// with spaces, of a name in the station's bytes. nullopt for a name that begins with a full
// stop, which is never listed.
std::optional<CatalogueName> catalogue_name(std::string_view station_name);

// Position by position: '?' matches anything, any other character only itself (case counts).
bool matches_filter(const CatalogueName& name, const CatalogueName& filter);

}  // namespace quorvel
