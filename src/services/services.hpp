// The station services that need no emulated disk file: date, sysinf, clear and imprim.
#pragma once

#include <ctime>

#include "exchange/request.hpp"

namespace quorvel {

// The central printer: a host file in the start directory that each imprim appends to.
inline constexpr const char* printer_spool_file = "quorvelprinter.txt";

namespace imprim_request {
inline constexpr std::uint64_t count = 0;       // data area 128..129: 16-bit character count
inline constexpr std::uint64_t characters = 2;  // data area from 130
}  // namespace imprim_request

void serve_date(Request& request);
// date at the given host time: the reply and log line for that time converted to local time.
void serve_date_at(Request& request, std::time_t now);
void serve_sysinf(Request& request);
void serve_clear(Request& request);
void serve_imprim(Request& request);

}  // namespace quorvel
