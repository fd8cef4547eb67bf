/*
 * Keeps text that is already well-formed UTF-8 and otherwise reads it as the ANSI code page.
 * MultiByteToWideChar first sizes a UTF-16 buffer, then fills it, and utf8_from_utf16 turns that
 * into UTF-8. Any failure of the conversion gives the bytes back unchanged.
 */
#include <windows.h>

#include "host/ansi_text.hpp"
#include "text/path_text.hpp"

namespace quorvel {

namespace {

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing past
// U+10FFFF, no sequence cut short.
bool is_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t point = 0;
        char32_t smallest = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 are left out because they could only start an overlong two-byte form.
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            point = byte & 0x1F;
            smallest = 0x80;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            point = byte & 0x0F;
            smallest = 0x800;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            point = byte & 0x07;
            smallest = 0x10000;
        } else {
            return false;
        }
        // This is checked before the continuation loop, so that loop never reads past the end.
        if (bytes.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong and surrogate forms are caught here: E0 80 80 gives 0, which is below 0x800,
        // and ED A0 80 gives 0xD800.
        if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

std::string utf8_from_host_text(std::string_view bytes) {
    if (bytes.empty() || is_utf8(bytes)) {
        return std::string(bytes);
    }
    const int size = static_cast<int>(bytes.size());
    // A null buffer with size zero asks only for the count of UTF-16 units needed.
    const int units = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (units <= 0) {
        return std::string(bytes);
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), units);
    return utf8_from_utf16(std::wstring_view(wide));
}

}  // namespace quorvel
