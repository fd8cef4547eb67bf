// Reading a Thomson floppy image (.fd raw sectors or .sap archive) down to the files of a side.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "image/file_system.hpp"
#include "image/geometry.hpp"
#include "image/result.hpp"

namespace quorvel::image {

enum class ImageFormat { fd, sap };

struct ReadOptions {
    int side = 0;
    // Chooses between the two readings of a 163,840-byte .fd (40 tracks of double density, or
    // two sides of single density); without it the reading whose FAT is valid wins.
    std::optional<Density> density;
};

struct ImageSide {
    ImageFormat format = ImageFormat::fd;
    Geometry geometry;  // of the whole image (sides = 1 or 2)
    int side = 0;
    std::vector<ThomsonFile> files;
};

// Image files larger than this are refused before being read.
inline constexpr std::uintmax_t max_image_file_size = 1 << 20;

// The files of one side of the image whose bytes are given. SAP archives are told by their
// signature, anything else is taken as raw sectors and told by its size.
Result<ImageSide> read_image(std::span<const std::uint8_t> bytes, const ReadOptions& options);

// The same from a host file; errors start with the file's name.
Result<ImageSide> read_image_file(const std::filesystem::path& path, const ReadOptions& options);

// The whole content of a host file (at most max_bytes), or an error naming it.
Result<std::vector<std::uint8_t>> read_host_file(const std::filesystem::path& path,
                                                 std::uintmax_t max_bytes);

}  // namespace quorvel::image
