// What identifies a directory and its last change, so that a listing of it can be reused while
// both are the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

struct DirectoryStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified_ns = 0;  // since 1970, UTC

    bool operator==(const DirectoryStamp&) const = default;
};

// nullopt when directory is missing or no directory.
std::optional<DirectoryStamp> stamp_of(const std::string& directory);

}  // namespace quorvel
