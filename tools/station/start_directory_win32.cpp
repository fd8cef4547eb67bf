// The mailbox's access on Windows: a new mailbox takes the start directory's access list, which
// nothing of the station's (no umask) makes narrower.
#include "start_directory.hpp"

namespace quorvel::tools {

std::optional<std::string> mailbox_access_hint(const std::string&, const std::string&) {
    return std::nullopt;
}

}  // namespace quorvel::tools
