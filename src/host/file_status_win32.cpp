// File status on Windows: _wstat64 on the UTF-16 form of the path.
#include <sys/stat.h>
#include <sys/types.h>

#include "host/file_status.hpp"
#include "host/host_path.hpp"

namespace quorvel {

std::optional<FileStatus> file_status(const std::string& path) {
    struct _stat64 status {};
    if (::_wstat64(host_path(path).c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileStatus{static_cast<std::uint64_t>(status.st_size),
                      static_cast<std::time_t>(status.st_mtime)};
}

}  // namespace quorvel
