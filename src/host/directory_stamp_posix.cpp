/*
 * Builds a directory's stamp from one stat call: device and inode name the directory, and the
 * modification time in nanoseconds tells a change. A missing path or one that is not a directory
 * gives nullopt.
 */
#include "host/directory_stamp.hpp"
#include "host/posix_path.hpp"

#include <sys/stat.h>
#include <sys/types.h>

namespace quorvel {

std::optional<DirectoryStamp> stamp_of(const std::string& directory) {
    struct stat status {};
    if (::stat(posix_path(directory), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return DirectoryStamp{
        static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

}  // namespace quorvel
