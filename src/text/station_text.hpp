// Bytes from outside made fit for the operator's log and terminal: the one way the server and
// the tools show names that come from stations, images and files.
//
// Stations write in Windows-1252, as the server's first console showed their names: each byte
// 0x80 and above becomes that character, in UTF-8 as the rest of the log. Control bytes (below
// 0x20, and 0x7F) and the five bytes Windows-1252 leaves undefined are written as \xHH, so a
// name can neither start a new line nor drive the operator's terminal.
//
// Host paths are UTF-8 text already: host_text() escapes their control bytes alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/path_text.hpp"
#include "text/windows_1252.hpp"

namespace quorvel {

namespace station_text_detail {

inline void append_escaped(std::string& out, std::uint8_t byte) {
    constexpr const char* digits = "0123456789abcdef";
    out += "\\x";
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
}

inline bool is_control(std::uint8_t byte) {
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace station_text_detail

// Station bytes (Windows-1252) as UTF-8, control and undefined bytes as \xHH.
inline std::string station_text(std::string_view bytes) {
    using namespace station_text_detail;
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (is_control(byte)) {
            append_escaped(out, byte);
        } else if (byte < 0x80) {
            out.push_back(c);
        } else if (!windows_1252_defined(byte)) {
            append_escaped(out, byte);
        } else {
            append_utf8(out, windows_1252_character(byte));
        }
    }
    return out;
}

// UTF-8 text (a host path, a name the operator typed) with its control bytes as \xHH; every
// other byte is kept.
inline std::string host_text(std::string_view text) {
    using namespace station_text_detail;
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (is_control(byte)) {
            append_escaped(out, byte);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace quorvel
