// The station services that need no emulated disk file: date, sysinf, clear and imprim.
#pragma once

#include <ctime>

#include "exchange/request.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/request_layout.hpp"

namespace quorvel {

// The central printer: printer_spool_file (protocol/mailbox_layout.hpp), a host file in the
// start directory that each imprim appends to.
void date(Request& request);
// date at the given host time: the reply and log line for that time converted to local time.
void date_at(Request& request, std::time_t now);
void sysinf(Request& request);
void clear(Request& request);
void imprim(Request& request);

}  // namespace quorvel
