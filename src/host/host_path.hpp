// Paths are UTF-8 text inside the server and the host's own encoding at its boundary (UTF-16 on
// Windows, bytes unchanged elsewhere), so that a directory named "Élèves" or "Ωmega" works.
//
// A host path never carries a NUL byte: the host would end the path there and name another file
// (a quorvel.ini line "/srv/other/notes.txt" NUL "x" would be that file). Every conversion at the
// boundary refuses such a text: host_path() gives the empty path and posix_path() and
// win32_path() the empty text, which name no file, so that every call fails as on a missing
// file. A station's name field ends at its first NUL before it becomes a name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "text/path_text.hpp"  // path_text(): a host path back to UTF-8 text

namespace quorvel {

// Whether text holds a NUL byte, and so is no host path.
inline bool holds_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// The host path of UTF-8 text; the empty path (no file) for a text holding a NUL byte.
std::filesystem::path host_path(std::string_view utf8);

}  // namespace quorvel
