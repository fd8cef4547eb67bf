#include <cstdint>
#include <string_view>

#include "host/station_names.hpp"
#include "text/path_text.hpp"
#include "text/windows_1252.hpp"

namespace quorvel {

namespace {

bool forbidden_in_names(std::uint8_t byte) {
    constexpr std::string_view forbidden = "<>:\"/\\|?*";
    return byte < 0x20 || forbidden.find(static_cast<char>(byte)) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> host_name_for_station(std::string_view station_bytes) {
    std::string name;
    name.reserve(station_bytes.size());
    for (const char c : station_bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (forbidden_in_names(byte)) {
            return std::nullopt;
        }
        append_utf8(name, windows_1252_character(byte));
    }
    return name;
}

std::optional<std::string> station_name_for_host(std::string_view host_name) {
    std::string bytes;
    bytes.reserve(host_name.size());
    for (std::size_t at = 0; at < host_name.size();) {
        const Utf8Sequence sequence = utf8_sequence_at(host_name, at);
        const auto byte = windows_1252_byte(sequence.point);
        if (sequence.length == 0 || !byte) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(*byte));
        at += sequence.length;
    }
    return bytes;
}

}  // namespace quorvel
