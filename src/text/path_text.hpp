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
