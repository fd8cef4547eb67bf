// POSIX: a name is any bytes but the zero byte and the separator (which the caller refuses
// first); a name that is no UTF-8, as earlier versions stored a station's bytes, is those bytes.
#include "host/station_names.hpp"

namespace quorvel::station_names_detail {

bool refused_on_this_host(unsigned char /*byte*/) {
    return false;
}

std::optional<std::string> station_name_of_non_utf8(std::string_view host_name) {
    return std::string(host_name);
}

}  // namespace quorvel::station_names_detail
