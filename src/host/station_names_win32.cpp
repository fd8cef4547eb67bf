// Windows: names are UTF-16, so every host name reaches the core as UTF-8; control bytes and
// the characters Windows reserves are refused.
#include <string_view>

#include "host/station_names.hpp"

namespace quorvel::station_names_detail {

bool refused_on_this_host(unsigned char byte) {
    constexpr std::string_view forbidden = "<>:\"/\\|?*";
    return byte < 0x20 || forbidden.find(static_cast<char>(byte)) != std::string_view::npos;
}

std::optional<std::string> station_name_of_non_utf8(std::string_view /*host_name*/) {
    return std::nullopt;
}

}  // namespace quorvel::station_names_detail
