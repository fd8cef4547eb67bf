/*
 * POSIX: lstat tells a link from any other entry without following it, and realpath gives the
 * absolute path with every link followed.
 */
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "host/link_target.hpp"
#include "host/posix_path.hpp"

namespace quorvel {

EntryKind entry_kind(const std::string& path) {
    struct stat status {};
    if (::lstat(posix_path(path), &status) != 0) {
        return EntryKind::none;
    }
    return S_ISLNK(status.st_mode) ? EntryKind::link : EntryKind::plain;
}

std::optional<std::string> resolved_path(const std::string& path) {
    // realpath with a null buffer allocates its result, and unique_ptr frees it on every return.
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(posix_path(path), nullptr), &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

}  // namespace quorvel
