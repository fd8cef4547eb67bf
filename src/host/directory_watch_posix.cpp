// POSIX hosts without a directory watch of their own (Linux has one): the service cycle polls.
#include "host/directory_watch.hpp"

namespace quorvel {

std::unique_ptr<DirectoryWatch> watch_directory(const std::string&) {
    return nullptr;
}

}  // namespace quorvel
