// Windows: FormatMessageW in the user's language, as UTF-8; the number when the system has no
// words for it.
#include <windows.h>

#include <string_view>

#include "host/error_text.hpp"
#include "text/path_text.hpp"

namespace quorvel {

std::string host_error_text(unsigned long error) {
    wchar_t* words = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    if (length == 0 || words == nullptr) {
        return "erreur " + std::to_string(error);
    }
    std::wstring_view text(words, length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.remove_suffix(1);  // the line end and full stop the system adds
    }
    std::string result = utf8_from_utf16(text);
    ::LocalFree(words);
    return result;
}

}  // namespace quorvel
