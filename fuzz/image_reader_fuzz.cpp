// Arbitrary bytes through the image reader: no crash, no read outside the input.
//
// The first input byte picks a geometry; the rest becomes the directory track (disk name, FAT,
// directory) of an otherwise formatted side, where almost every reading decision is taken. The
// raw input is also read as a whole image, and some sides are round-tripped through a SAP archive
// with one byte changed.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/file_system.hpp"
#include "image/image_reader.hpp"
#include "image/sap_archive.hpp"

namespace {

using quorvel::image::Density;
using quorvel::image::Geometry;

constexpr std::array<Geometry, 3> geometries = {Geometry{40, Density::single, 1},
                                                Geometry{40, Density::dual, 1},
                                                Geometry{80, Density::dual, 1}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace image = quorvel::image;
    const std::span<const std::uint8_t> input(data, size);

    for (int side = 0; side < 3; ++side) {
        (void)image::read_image(input, {side, std::nullopt});
        (void)image::read_image(input, {side, Density::single});
    }
    if (input.empty()) {
        return 0;
    }

    const Geometry& geometry = geometries[input[0] % geometries.size()];
    std::vector<std::uint8_t> side(geometry.side_size(), image::format_filler);
    const std::size_t track_start =
        image::sector_offset(geometry, image::directory_track, image::name_sector);
    const std::size_t track_size = image::sectors_per_track * geometry.sector_size();
    const auto rest = input.subspan(1);
    std::copy_n(rest.begin(), std::min(rest.size(), track_size),
                side.begin() + static_cast<std::ptrdiff_t>(track_start));
    const image::SideView view{geometry, side};
    (void)image::fat_looks_valid(view);
    auto files = image::read_files(view);
    if (files && image::check_fits(geometry, files.value())) {
        (void)image::build_side(geometry, files.value());
    }

    // Encoding and decoding a whole archive is slow under the sanitizers: one input in sixteen.
    if (input[0] < 0xF0) {
        return 0;
    }
    auto archive = image::encode_sap(geometry, side);
    const std::size_t changed = (size * 7919U) % archive.size();
    archive[changed] = static_cast<std::uint8_t>(archive[changed] ^ input[size - 1] ^ 1U);
    (void)image::read_image(archive, {});
    return 0;
}
