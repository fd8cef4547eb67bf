/*
 * POSIX: UTF-8 text becomes a host path with its bytes unchanged, and text holding a NUL becomes
 * the empty path.
 */
#include "host/host_path.hpp"

namespace quorvel {

std::filesystem::path host_path(std::string_view utf8) {
    if (holds_nul(utf8)) {
        return {};
    }
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace quorvel
