// Floppy-image fixtures: files with recognisable bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/file_system.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::test {

// size bytes that differ from one position to the next and from one seed to another.
inline std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed = 1) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed * 31 + i / 251) & 0xFF);
    }
    return bytes;
}

inline image::ThomsonFile make_file(const std::string& name, const std::string& extension,
                                    std::size_t size, std::uint8_t type = 2,
                                    std::uint8_t flag = 0) {
    image::ThomsonFile file;
    file.name = name;
    file.extension = extension;
    file.type = type;
    file.flag = flag;
    file.date = {13, 12, 26};
    file.data = pattern(size, static_cast<unsigned>(name.size() + size));
    return file;
}

}  // namespace quorvel::test
