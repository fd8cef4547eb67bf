/*
 * Walks the bytes once, sorting each into one of four cases: printable ASCII kept as is, control
 * bytes and Windows-1252 gaps escaped, other high bytes re-encoded through append_utf8.
 */
#include "exchange/station_text.hpp"

#include <array>
#include <cstdint>

#include "text/path_text.hpp"
#include "text/windows_1252.hpp"

namespace quorvel {

namespace {

void append_escaped(std::string& out, std::uint8_t byte) {
    constexpr const char* digits = "0123456789abcdef";
    out += "\\x";
    // Lowercase hex, high nibble first: 0x0A becomes \x0a, and 0x7F becomes \x7f.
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
        } else if (!windows_1252_defined(byte)) {
            append_escaped(out, byte);
        } else {
            append_utf8(out, windows_1252_character(byte));
        }
    }
    return out;
}

}  // namespace quorvel
