// Hosts without a directory watch of their own: the service cycle polls.
#if !defined(__linux__) && !defined(_WIN32)

#include "host/directory_watch.hpp"

namespace quorvel {

std::unique_ptr<DirectoryWatch> watch_directory(const std::string&) {
    return nullptr;
}

}  // namespace quorvel

#endif
