// POSIX only: the text that the host's calls take for a path. A path never carries a NUL byte:
// the host would end it there and name another file ("/srv/b" NUL "x" would be /srv/b). A text
// that holds one gives "", which names no file, so that every call on it fails as on a missing
// file.
#pragma once

#include <string>

#include "host/host_path.hpp"

namespace quorvel {

inline const char* posix_path(const std::string& text) {
    return holds_nul(text) ? "" : text.c_str();
}

}  // namespace quorvel
