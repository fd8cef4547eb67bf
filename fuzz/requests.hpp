// Request blocks for the fuzz targets: the fixture library's, and a guarded byte of the input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/temp_directory.hpp"

namespace quorvel::fuzz {

using test::request;
using test::set_descriptor;

inline std::uint8_t byte_at(const std::uint8_t* data, std::size_t size, std::size_t at) {
    return at < size ? data[at] : 0;
}

}  // namespace quorvel::fuzz
