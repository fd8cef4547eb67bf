#include <system_error>

#include "host/error_text.hpp"

namespace quorvel {

std::string host_error_text(unsigned long error) {
    return std::generic_category().message(static_cast<int>(error));
}

}  // namespace quorvel
