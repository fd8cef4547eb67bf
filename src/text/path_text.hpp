// A host path as UTF-8 text, for names and messages, on every host. On Windows a path is UTF-16
// (its narrow string() is in the ANSI code page, which cannot hold every name, and u8string()
// throws on a name that is not valid UTF-16); a surrogate without its pair, which a Windows file
// name may hold, becomes U+FFFD. Elsewhere a path's bytes are its text, unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel {

// UTF-16 code units as UTF-8; each unpaired surrogate becomes U+FFFD.
inline std::string utf8_from_utf16(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    const auto put = [&text](char32_t point) {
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
    };
    constexpr char32_t replacement = 0xFFFD;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            put(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            put(replacement);
        } else {
            put(unit);
        }
    }
    return text;
}

inline std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::wstring& wide = path.native();
    return utf8_from_utf16(std::u16string(wide.begin(), wide.end()));
#else
    return path.native();
#endif
}

}  // namespace quorvel
