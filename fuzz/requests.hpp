// Request blocks for the fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::fuzz {

inline std::vector<std::uint8_t> request(std::uint8_t network, std::uint8_t application,
                                         std::size_t size = 128) {
    std::vector<std::uint8_t> bytes(size, 0);
    bytes[0] = 24;
    bytes[2] = network;
    bytes[3] = application;
    return bytes;
}

inline void set_descriptor(std::vector<std::uint8_t>& bytes, std::uint8_t unit,
                           const std::string& name, const std::string& extension) {
    bytes[11] = unit;
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[12 + i] = static_cast<std::uint8_t>(i < name.size() ? name[i] : ' ');
    }
    for (std::size_t i = 0; i < 3; ++i) {
        bytes[20 + i] = static_cast<std::uint8_t>(i < extension.size() ? extension[i] : ' ');
    }
}

inline std::uint8_t byte_at(const std::uint8_t* data, std::size_t size, std::size_t at) {
    return at < size ? data[at] : 0;
}

}  // namespace quorvel::fuzz
