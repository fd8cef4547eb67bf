// What an entry of a directory is, without following it, and where it leads once every link on
// its way is followed: what unit_reach.cpp needs to keep a link inside a unit from serving a file
// elsewhere. On Windows a link is any reparse point (a symbolic link or a junction).
#pragma once

#include <optional>
#include <string>

namespace quorvel {

enum class EntryKind {
    none,   // nothing of that name (or it cannot be looked at)
    plain,  // a file, a directory or anything else that is not a link
    link,
};

// One look at the entry itself (lstat), the link not followed.
EntryKind entry_kind(const std::string& path);

// The absolute path path leads to, every link followed and "." and ".." resolved, in the host's
// own spelling; nullopt when it leads nowhere (a dangling link, a loop, no permission).
std::optional<std::string> resolved_path(const std::string& path);

}  // namespace quorvel
