// Windows only: the UTF-16 path that the wide Win32 calls of the host layer take.
//
// A path of MAX_PATH characters or more (a deep unit directory) is given in its extended form,
// \\?\C:\... or \\?\UNC\server\share\..., which no call limits to MAX_PATH whether or not the
// system lets long paths through. The extended form skips Windows' own normalisation, so it is
// applied first (GetFullPathNameW: separators, "." and "..", trailing full stops and spaces):
// a long path names the same entry as it would if it were short. A shorter path, and one
// already in a \\?\ or \\.\ form, is given unchanged.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

std::wstring win32_path(std::string_view utf8);

}  // namespace quorvel
