/*
 * Converts text between UTF-8 and UTF-16; utf8_text hands the work to utf8_from_utf16.
 */
#include "text_win32.hpp"

#include <windows.h>

#include "text/path_text.hpp"

namespace quorvel {

std::wstring wide_text(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    // With no output buffer, this first call only counts the UTF-16 units needed, which sizes the
    // string filled next.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string utf8_text(std::wstring_view wide) {
    return utf8_from_utf16(wide);
}

}  // namespace quorvel
