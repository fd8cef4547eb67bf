/*
 * Turns the bytes of an image into the files of one side. read_image_file loads the host file up
 * to a size limit. read_image sends SAP archives, recognised by their signature, through
 * decode_sap, and hands everything else to read_fd, which picks a geometry from the byte count.
 * Both paths end in read_side, which cuts out the chosen side and calls read_files. Errors gain a
 * side prefix and then a path prefix on their way up.
 */
#include "image/image_reader.hpp"

#include <array>
#include <fstream>
#include <string>
#include <system_error>

#include "image/sap_archive.hpp"
#include "text/path_text.hpp"

namespace quorvel::image {

namespace {

// Sizes: 81920 for 40 single, 163840 for both 40 double one-sided and 40 single two-sided, 327680
// for 80 double and 655360 for 80 double two-sided. Only 163840 is ambiguous. The order puts the
// double-density reading of 163840 first.
constexpr std::array<Geometry, 5> fd_geometries = {
    Geometry{40, Density::single, 1}, Geometry{40, Density::dual, 1},
    Geometry{40, Density::single, 2}, Geometry{80, Density::dual, 1},
    Geometry{80, Density::dual, 2}};

std::string geometry_text(const Geometry& geometry) {
    return std::to_string(geometry.sides) + " side(s) of " + std::to_string(geometry.tracks) +
           " tracks, " + density_name(geometry.density);
}

Result<ImageSide> read_side(ImageFormat format, const Geometry& geometry,
                            std::span<const std::uint8_t> sectors, int side) {
    // The range check comes before subspan so that the cut stays inside the sectors of a two-sided
    // image.
    if (side < 0 || side >= geometry.sides) {
        return Error{"no side " + std::to_string(side) + " on a disk of " +
                     geometry_text(geometry)};
    }
    const SideView view{geometry,
                        sectors.subspan(geometry.side_size() * static_cast<std::size_t>(side),
                                        geometry.side_size())};
    auto files = read_files(view);
    if (!files) {
        // The side number is added only when the image has more than one side.
        return geometry.sides > 1 ? prefixed("side " + std::to_string(side), files.error())
                                  : files.error();
    }
    return ImageSide{format, geometry, side, std::move(files.value())};
}

Result<ImageSide> read_fd(std::span<const std::uint8_t> bytes, const ReadOptions& options) {
    std::vector<Geometry> candidates;
    for (const Geometry& geometry : fd_geometries) {
        if (geometry.image_size() == bytes.size() &&
            (!options.density || *options.density == geometry.density)) {
            candidates.push_back(geometry);
        }
    }
    if (candidates.empty()) {
        return Error{"wrong size for a .fd image: " + std::to_string(bytes.size()) + " bytes" +
                     (options.density ? std::string(" in ") + density_name(*options.density)
                                      : std::string()) +
                     " (81920, 163840, 327680 or 655360 expected)"};
    }
    // With a single candidate, the side is read without consulting fat_looks_valid.
    if (candidates.size() == 1) {
        return read_side(ImageFormat::fd, candidates.front(), bytes, options.side);
    }
    // 163,840 bytes: 40 tracks of double density, or two sides of single density. The reading
    // whose FAT and directory are sound on the chosen side wins.
    std::vector<Result<ImageSide>> readings;
    std::vector<Geometry> sound;
    for (const Geometry& geometry : candidates) {
        auto reading = read_side(ImageFormat::fd, geometry, bytes, options.side);
        // A reading counts as sound only if read_side succeeded and the FAT of the requested side
        // checks out. readings stays index-aligned with candidates.
        if (reading && fat_looks_valid(SideView{
                           geometry, bytes.subspan(geometry.side_size() *
                                                       static_cast<std::size_t>(options.side),
                                                   geometry.side_size())})) {
            sound.push_back(geometry);
        }
        readings.push_back(std::move(reading));
    }
    if (sound.size() == 1) {
        // The two 163840-byte candidates differ in density, so density alone finds the matching
        // reading.
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (candidates[i].density == sound.front().density) {
                return std::move(readings[i]);
            }
        }
    }
    // Both readings sound: the bytes cannot tell them apart, so the density option must decide.
    if (sound.size() > 1) {
        return Error{
            "163840 bytes read both as 40 tracks of double density and as two sides of "
            "single density; choose with --density"};
    }
    // Neither reading is sound: report the one that has the side asked for, double density first.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Candidate order is double density first. Side 1 exists only in the two-sided
        // single-density reading. A successful reading that was still not sound failed the FAT
        // check.
        if (options.side < candidates[i].sides) {
            const Error error =
                readings[i] ? Error{"FAT of track 20 is not valid"} : readings[i].error();
            return Error{"read as " + geometry_text(candidates[i]) + ": " + error.message};
        }
    }
    // Reached when no candidate has the requested side, for example side 2; the first reading's
    // side-range error is returned.
    return readings.front().error();
}

}  // namespace

Result<std::vector<std::uint8_t>> read_host_file(const std::filesystem::path& path,
                                                 std::uintmax_t max_bytes) {
    std::error_code error;
    // The size is checked first, so an oversized file is refused without being read.
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return Error{path_text(path) + ": cannot read: " + error.message()};
    }
    if (size > max_bytes) {
        return Error{path_text(path) + ": too large (" + std::to_string(size) + " bytes)"};
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // The read also fails if the file holds fewer bytes than file_size reported.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size()))) {
        return Error{path_text(path) + ": cannot read"};
    }
    return bytes;
}

Result<ImageSide> read_image(std::span<const std::uint8_t> bytes, const ReadOptions& options) {
    // The signature is tested first. A density option must then agree with the archive's own
    // geometry rather than choose one.
    if (has_sap_signature(bytes)) {
        auto content = decode_sap(bytes);
        if (!content) {
            return content.error();
        }
        if (options.density && *options.density != content.value().geometry.density) {
            return Error{std::string("SAP archive is in ") +
                         density_name(content.value().geometry.density)};
        }
        return read_side(ImageFormat::sap, content.value().geometry, content.value().sectors,
                         options.side);
    }
    return read_fd(bytes, options);
}

Result<ImageSide> read_image_file(const std::filesystem::path& path, const ReadOptions& options) {
    auto bytes = read_host_file(path, max_image_file_size);
    if (!bytes) {
        return bytes.error();
    }
    auto side = read_image(bytes.value(), options);
    if (!side) {
        // read_host_file's errors already name the path, so only read_image's errors get the
        // prefix.
        return prefixed(path_text(path), side.error());
    }
    return side;
}

}  // namespace quorvel::image
