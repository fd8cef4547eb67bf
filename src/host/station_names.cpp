#include "host/station_names.hpp"

#include "text/station_charset.hpp"

namespace quorvel {

std::optional<std::string> host_name_for_station(std::string_view station_bytes) {
    for (const char byte : station_bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value == 0 || station_names_detail::refused_on_this_host(value)) {
            return std::nullopt;
        }
    }
    return utf8_of_station_bytes(station_bytes);
}

std::optional<std::string> former_host_name_for_station(std::string_view station_bytes) {
    // Bytes that are UTF-8 name another station form when listed: they were never this one's.
    if (is_utf8(station_bytes) || !station_names_detail::station_name_of_non_utf8(station_bytes)) {
        return std::nullopt;
    }
    return std::string(station_bytes);
}

std::optional<std::string> station_name_for_host(std::string_view host_name) {
    StationBytes station = station_bytes_of_utf8(host_name);
    if (station.complete()) {
        return std::move(station.bytes);
    }
    if (is_utf8(host_name)) {
        return std::nullopt;  // a character the station's set cannot write
    }
    return station_names_detail::station_name_of_non_utf8(host_name);
}

}  // namespace quorvel
