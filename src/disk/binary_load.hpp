// chbin (application task code 0x37): the whole data of an emulated disk file into the data
// area in one exchange. Also the last step of a boot and of a return to the system level.
#pragma once

#include "disk/disk_state.hpp"
#include "exchange/request.hpp"
#include "protocol/request_layout.hpp"

namespace quorvel {

void chbin(Request& request, DiskState& disk);

}  // namespace quorvel
