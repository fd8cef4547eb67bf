// Windows: UTF-8 text to UTF-16 paths and back, never failing. A byte that is not part of a
// well-formed UTF-8 sequence (8-bit text that reached a path) stands for its Windows-1252
// character (0xC9 is "É", 0x80 is "€"), the set stations write in, so that nothing stops it.
// The wide Win32 calls take the extended form of a long path (win32_path).
#include <windows.h>

#include "host/host_path.hpp"
#include "host/win32_path.hpp"
#include "text/windows_1252.hpp"

namespace quorvel {

namespace {

// Below this length every call takes the path as it is: MAX_PATH less the room CreateDirectoryW
// keeps for an 8.3 name.
constexpr std::size_t short_path_limit = MAX_PATH - 12;

bool starts_with(std::wstring_view text, std::wstring_view start) {
    return text.substr(0, start.size()) == start;
}

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Absolute with a drive (C:\) or a server (\\server\share).
bool is_absolute(std::wstring_view path) {
    return (path.size() >= 3 && path[1] == L':' && is_separator(path[2])) ||
           (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]));
}

// The full path Windows makes of path; empty when it cannot.
std::wstring full_path(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            return {};
        }
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);  // the size it needs, its terminator included
    }
}

std::wstring wide_path(std::string_view utf8) {
    std::wstring wide;
    wide.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Sequence sequence = utf8_sequence_at(utf8, at);
        char32_t code_point = sequence.point;
        const std::size_t length = sequence.length;
        if (length == 0) {
            wide.push_back(
                static_cast<wchar_t>(windows_1252_character(static_cast<std::uint8_t>(utf8[at]))));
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
    return wide;
}

}  // namespace

std::wstring win32_path(std::string_view utf8) {
    if (holds_nul(utf8)) {
        return {};
    }
    std::wstring wide = wide_path(utf8);
    if (starts_with(wide, L"\\\\?\\") || starts_with(wide, L"\\\\.\\")) {
        return wide;
    }
    std::size_t length = wide.size();
    if (!is_absolute(wide)) {
        length += ::GetCurrentDirectoryW(0, nullptr);
    }
    if (length < short_path_limit) {
        return wide;
    }
    std::wstring full = full_path(wide);
    if (full.empty() || starts_with(full, L"\\\\.\\") || starts_with(full, L"\\\\?\\")) {
        return full.empty() ? wide : full;  // a device keeps its own form
    }
    if (starts_with(full, L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

std::filesystem::path host_path(std::string_view utf8) {
    if (holds_nul(utf8)) {
        return {};
    }
    return std::filesystem::path(wide_path(utf8));
}

}  // namespace quorvel
