// A directory's entries on Windows: FindFirstFileExW and FindNextFileW on the path's wide form,
// in its extended form when it is long, so that a unit directory of any length is listed (the
// C runtime's listing copies the path into a buffer of MAX_PATH characters and lists another
// directory when it does not fit).
#include <windows.h>

#include "host/directory_listing.hpp"
#include "host/win32_path.hpp"
#include "text/path_text.hpp"

namespace quorvel {

std::optional<std::vector<std::string>> read_directory_names(const std::string& directory) {
    const bool ends_with_separator =
        !directory.empty() && (directory.back() == '\\' || directory.back() == '/');
    const std::string pattern = directory + (ends_with_separator ? "*" : "\\*");
    WIN32_FIND_DATAW entry{};
    const HANDLE find =
        ::FindFirstFileExW(win32_path(pattern).c_str(), FindExInfoBasic, &entry,
                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // Only an empty root directory has not even "." and "..".
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
            return std::vector<std::string>{};
        }
        return std::nullopt;
    }
    std::vector<std::string> names;
    do {
        const std::wstring_view name(entry.cFileName);
        if (name != L"." && name != L"..") {
            names.push_back(utf8_from_utf16(name));
        }
    } while (::FindNextFileW(find, &entry));  // ERROR_NO_MORE_FILES at the end
    ::FindClose(find);
    return names;
}

}  // namespace quorvel
