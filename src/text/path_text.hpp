// UTF-8 text: a code point appended, UTF-16 converted, and a host path as text for names and
// messages, on every host. On Windows a path is UTF-16 (its narrow string() is in the ANSI code
// page, which cannot hold every name, and u8string() throws on a name that is not valid UTF-16);
// a surrogate without its pair, which a Windows file name may hold, becomes U+FFFD. Elsewhere a
// path's bytes are its text, unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel {

// One code point (at most U+10FFFF) appended as UTF-8.
inline void append_utf8(std::string& text, char32_t point) {
    if (point < 0x80) {
        text += static_cast<char>(point);
    } else if (point < 0x800) {
        text += static_cast<char>(0xC0 | (point >> 6));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        text += static_cast<char>(0xE0 | (point >> 12));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (point >> 18));
        text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// The well-formed UTF-8 sequence at text[at]: its code point and length; length 0 when the
// bytes there are none (a byte of an 8-bit set, an overlong form, a surrogate, a cut sequence).
struct Utf8Sequence {
    char32_t point = 0;
    std::size_t length = 0;
};

inline Utf8Sequence utf8_sequence_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t point = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, point = lead & 0x1Fu, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, point = lead & 0x0Fu, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, point = lead & 0x07u, lowest = 0x10000;
    } else {
        return {};
    }
    if (at + length > text.size()) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return {};
        }
        point = (point << 6) | (byte(i) & 0x3Fu);
    }
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    if (point < lowest || point > 0x10FFFF || surrogate) {
        return {};
    }
    return {point, length};
}

// UTF-16 code units (char16_t, or Windows' wchar_t) as UTF-8; each unpaired surrogate becomes
// U+FFFD.
template <typename Unit>
std::string utf8_from_utf16(std::basic_string_view<Unit> units) {
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    std::string text;
    text.reserve(units.size());
    constexpr char32_t replacement = 0xFFFD;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = static_cast<char16_t>(units[i]);
        const char32_t next = i + 1 < units.size() ? static_cast<char16_t>(units[i + 1]) : 0;
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            append_utf8(text, replacement);
        } else {
            append_utf8(text, unit);
        }
    }
    return text;
}

inline std::string utf8_from_utf16(std::u16string_view units) {
    return utf8_from_utf16<char16_t>(units);
}

inline std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
    return utf8_from_utf16(std::wstring_view(path.native()));
#else
    return path.native();
#endif
}

}  // namespace quorvel
