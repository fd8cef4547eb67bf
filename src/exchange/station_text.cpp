#include "exchange/station_text.hpp"

#include <array>
#include <cstdint>

#include "text/path_text.hpp"

namespace quorvel {

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 for the five it leaves undefined. 0xA0..0xFF are U+00A0..FF.
constexpr std::array<char16_t, 32> high_controls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void append_escaped(std::string& out, std::uint8_t byte) {
    constexpr const char* digits = "0123456789abcdef";
    out += "\\x";
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
}

}  // namespace

std::string station_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F) {
            append_escaped(out, byte);
        } else if (byte < 0x80) {
            out.push_back(c);
        } else if (byte < 0xA0) {
            const char16_t code = high_controls[byte - 0x80];
            if (code == 0) {
                append_escaped(out, byte);
            } else {
                append_utf8(out, code);
            }
        } else {
            append_utf8(out, byte);
        }
    }
    return out;
}

}  // namespace quorvel
