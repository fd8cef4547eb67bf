// Windows-1252, the 8-bit character set stations write their names in: each byte and its
// Unicode character, both ways. 0x00..0x7F and 0xA0..0xFF are the characters of the same number;
// 0x80..0x9F follow the table, where the five bytes the set leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) stand for the control characters of the same number, as Windows' own conversion
// gives them. So every byte has one character and every such character one byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace quorvel {

namespace windows_1252_detail {

// Bytes 0x80..0x9F; 0 for the five the set leaves undefined.
inline constexpr std::array<char16_t, 32> high_controls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace windows_1252_detail

// Whether the set gives the byte a character of its own (all but 0x81, 0x8D, 0x8F, 0x90, 0x9D).
constexpr bool windows_1252_defined(std::uint8_t byte) {
    return byte < 0x80 || byte >= 0xA0 || windows_1252_detail::high_controls[byte - 0x80] != 0;
}

// The character of a byte.
constexpr char16_t windows_1252_character(std::uint8_t byte) {
    if (byte >= 0x80 && byte < 0xA0 && windows_1252_defined(byte)) {
        return windows_1252_detail::high_controls[byte - 0x80];
    }
    return byte;
}

// The byte of a character; nullopt for a character the set cannot write.
constexpr std::optional<std::uint8_t> windows_1252_byte(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        return static_cast<std::uint8_t>(character);
    }
    for (std::uint8_t byte = 0x80; byte < 0xA0; ++byte) {
        if (windows_1252_character(byte) == character) {
            return byte;
        }
    }
    return std::nullopt;
}

}  // namespace quorvel
