// A station's start and its way back to its application: dkboot (network task code 0), kodost
// (network task code 8) and system (application task code 0x32).
#pragma once

#include "boot/application_table.hpp"
#include "exchange/request.hpp"

namespace quorvel {

// Finds the station's signature (bytes 11..42) in the ApplicationTable, remembers the entry as
// the station's current application and loads its boot file through chbin in the same tick
// (the rewritten request goes through Request::dispatch_again).
void dkboot(Request& request, BootState& boot);
// The disk emulation call: only marks the request as served.
void kodost(Request& request);
// Loads the station's current application again, as a boot does.
void system(Request& request, BootState& boot);

}  // namespace quorvel
