/*
 * Gives a file's size and whole-second modification time through stat, which follows links.
 * host_entry_exists uses lstat instead, so a link counts even when its target is gone.
 */
#include "host/file_status.hpp"
#include "host/posix_path.hpp"

#include <sys/stat.h>
#include <sys/types.h>

namespace quorvel {

std::optional<FileStatus> file_status(const std::string& path) {
    struct stat status {};
    if (::stat(posix_path(path), &status) != 0) {
        return std::nullopt;
    }
    return FileStatus{static_cast<std::uint64_t>(status.st_size),
                      static_cast<std::time_t>(status.st_mtime)};
}

bool host_entry_exists(const std::string& path) {
    struct stat status {};
    return ::lstat(posix_path(path), &status) == 0;
}

}  // namespace quorvel
