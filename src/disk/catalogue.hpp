// catp and cats: a station lists a unit directory in blocks of 17-byte entries.
#pragma once

#include <cstdint>

#include "disk/catalogue_name.hpp"
#include "disk/disk_state.hpp"
#include "exchange/request.hpp"
#include "protocol/request_layout.hpp"

namespace quorvel {

enum class CatalogueCall { initial, continuation };

// The handler of both commands, told apart by the call.
void list_catalogue(Request& request, DiskState& disk, CatalogueCall call);
void catp(Request& request, DiskState& disk);
void cats(Request& request, DiskState& disk);

}  // namespace quorvel
