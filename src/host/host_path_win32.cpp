// Windows: UTF-8 text to UTF-16 paths and back, never failing. A byte that is not part of a
// well-formed UTF-8 sequence (a station's name in its own 8-bit character set) stands for the
// character of the same number (0xC9 is "É"), so that no name a station sends stops the server.
#include <windows.h>

#include "host/host_path.hpp"

namespace quorvel {

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (its code point in code_point), or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t at, char32_t& code_point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code_point = lead & 0x1Fu, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code_point = lead & 0x0Fu, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code_point = lead & 0x07u, lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        code_point = (code_point << 6) | (byte(i) & 0x3Fu);
    }
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    return code_point < lowest || code_point > 0x10FFFF || surrogate ? 0 : length;
}

}  // namespace

std::filesystem::path host_path(std::string_view utf8) {
    std::wstring wide;
    wide.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t code_point = 0;
        const std::size_t length = utf8_sequence(utf8, at, code_point);
        if (length == 0) {
            wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(utf8[at])));
            ++at;
            continue;
        }
        if (code_point >= 0x10000) {
            code_point -= 0x10000;
            wide.push_back(static_cast<wchar_t>(0xD800 + (code_point >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(code_point));
        }
        at += length;
    }
    return std::filesystem::path(wide);
}

}  // namespace quorvel
