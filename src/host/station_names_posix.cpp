#include "host/station_names.hpp"

namespace quorvel {

std::optional<std::string> host_name_for_station(std::string_view station_bytes) {
    return std::string(station_bytes);
}

std::optional<std::string> station_name_for_host(std::string_view host_name) {
    return std::string(host_name);
}

}  // namespace quorvel
