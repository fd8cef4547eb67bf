// Windows: PATH's folders are separated by semicolons, a folder perhaps in double quotes; the
// running program's file comes from its module.
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "host/program_command.hpp"
#include "text/path_text.hpp"

namespace quorvel {

// Windows: reads PATH as UTF-16 and splits it into UTF-8 folders. It also finds the running
// program's folder from its module file name, growing the buffer until the name fits.
std::vector<std::string> search_path_folders() {
    std::vector<std::string> folders;
    const wchar_t* path = ::_wgetenv(L"PATH");
    if (path == nullptr) {
        return folders;
    }
    const std::string text = utf8_from_utf16(std::wstring_view(path));
    // The loop runs while at is at most text.size(), so a trailing empty entry is seen too. For
    // example, C:\a;;"D:\b" gives C:\a and D:\b, and the empty entry is dropped.
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(';', at), text.size());
        std::string folder = text.substr(at, end - at);
        // Quotes are removed only when one opens and another closes the whole entry.
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') {
            folder = folder.substr(1, folder.size() - 2);
        }
        if (!folder.empty()) {
            folders.push_back(std::move(folder));
        }
        at = end + 1;
    }
    return folders;
}

std::optional<std::string> running_program_folder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return std::nullopt;
        }
        // A length equal to the buffer size means the name was cut short, so the buffer doubles
        // and the call repeats.
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);
    }
    // The folder is everything before the last backslash or slash, with no final separator.
    const std::size_t separator = name.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        return std::nullopt;
    }
    return utf8_from_utf16(std::wstring_view(name).substr(0, separator));
}

}  // namespace quorvel
