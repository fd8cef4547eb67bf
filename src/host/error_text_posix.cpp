#include <cstring>

#include "host/error_text.hpp"

namespace quorvel {

// The same words as the system's error category, without a virtual call: the sanitizers' check
// of such a call opens a pipe, which a process that has run out of descriptors cannot, and that
// is just when a failure has to be told.
std::string host_error_text(unsigned long error) {
    return std::strerror(static_cast<int>(error));
}

}  // namespace quorvel
