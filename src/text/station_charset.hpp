// The one character set of station names on every host, both ways: each station byte is its
// Windows-1252 character (0xE9 is "é", 0x80 is "€"; the five bytes the set leaves undefined are
// the control characters of the same number), held in UTF-8 like every text of the core. The
// server turns station names into host names with it, the tools turn typed names into station
// bytes with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/path_text.hpp"
#include "text/windows_1252.hpp"

namespace quorvel {

// Station bytes as UTF-8 text, each byte its character.
inline std::string utf8_of_station_bytes(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        append_utf8(text, windows_1252_character(static_cast<std::uint8_t>(c)));
    }
    return text;
}

// UTF-8 text as station bytes. When a character has no station byte, or a byte is no UTF-8,
// the bytes end before it and stop names where it is in the text.
struct StationBytes {
    static constexpr std::size_t whole = std::string_view::npos;

    std::string bytes;
    std::size_t stop = whole;     // the offset of the first character without a station byte
    std::size_t stop_length = 0;  // its length in the text; 0 for a byte that is no UTF-8
    char32_t stop_character = 0;  // that character, when it is one

    bool complete() const { return stop == whole; }
};

// The station byte of the UTF-8 character at text[at] and that character's length; length 0
// when the text there is no UTF-8, or the character has no station byte.
struct StationCharacter {
    std::uint8_t byte = 0;
    std::size_t length = 0;
    char32_t character = 0;
    bool utf8 = false;
};

inline StationCharacter station_character_at(std::string_view text, std::size_t at) {
    const Utf8Sequence sequence = utf8_sequence_at(text, at);
    if (sequence.length == 0) {
        return {};
    }
    const auto byte = windows_1252_byte(sequence.point);
    if (!byte) {
        return {0, 0, sequence.point, true};
    }
    return {*byte, sequence.length, sequence.point, true};
}

inline StationBytes station_bytes_of_utf8(std::string_view text) {
    StationBytes result;
    result.bytes.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const StationCharacter character = station_character_at(text, at);
        if (character.length == 0) {
            result.stop = at;
            result.stop_length = character.utf8 ? utf8_sequence_at(text, at).length : 0;
            result.stop_character = character.character;
            return result;
        }
        result.bytes.push_back(static_cast<char>(character.byte));
        at += character.length;
    }
    return result;
}

// Whether the text is well-formed UTF-8 throughout.
inline bool is_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_sequence_at(text, at).length;
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

}  // namespace quorvel
