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

void date(Request& request);
// date at the given host time: the reply and log line for that time converted to local time.
void date_at(Request& request, std::time_t now);
void sysinf(Request& request);
void clear(Request& request);
void imprim(Request& request);

}  // namespace quorvel
