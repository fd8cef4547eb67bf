// Byte offsets of a station mailbox: the request from byte 0, the reply from byte 64 and the
// data area from byte 128.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quorvel::mailbox {

inline constexpr std::uint32_t request_length = 0;  // non-zero posts a request; 0 = served
inline constexpr std::uint32_t hold = 1;            // the request is served only while this is 0
inline constexpr std::uint32_t network_task = 2;
inline constexpr std::uint32_t application_task = 3;
inline constexpr std::uint32_t count = 4;        // 16-bit count of lirfi, ecrfi, chaenr, catp
inline constexpr std::uint32_t descriptor = 11;  // FileDescriptorField: unit, name, extension
inline constexpr std::uint32_t reply = 64;       // count of bytes that follow, error, own bytes
inline constexpr std::uint32_t reply_error = 65;
inline constexpr std::uint32_t data = 128;  // bulk data, both directions

// The block cached at open: the request and the reply area.
inline constexpr std::uint32_t block_size = 128;

inline constexpr int first_station = 1;
inline constexpr int last_station = 31;

}  // namespace quorvel::mailbox

namespace quorvel {

// The server visits one station per period: a station's turn comes every 31 periods.
inline constexpr std::chrono::milliseconds cycle_period{5};

// The printer spool in the start directory: imprim appends every station's text to it.
inline constexpr const char* printer_spool_file = "quorvelprinter.txt";

// The mailbox file of a station in the start directory: "p01.nr3" .. "p31.nr3".
inline std::string mailbox_file_name(int station) {
    char name[16];
    std::snprintf(name, sizeof name, "p%02i.nr3", station);
    return name;
}

}  // namespace quorvel
