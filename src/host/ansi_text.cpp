#include "host/ansi_text.hpp"

namespace quorvel {

std::string utf8_from_host_text(std::string_view bytes) {
    return std::string(bytes);  // a path's bytes are its text
}

}  // namespace quorvel
