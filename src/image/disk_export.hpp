// Export: the emulated disk files of a unit directory become the files of a freshly formatted
// floppy image (.fd or .sap), header type and mode going into each directory entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/file_system.hpp"
#include "image/geometry.hpp"
#include "image/image_reader.hpp"
#include "image/result.hpp"

namespace quorvel::image {

struct ExportOptions {
    std::optional<ImageFormat> format;  // default: from the image's extension, .fd otherwise
    int tracks = 80;                    // 40 or 80
    Density density = Density::dual;    // 80 tracks only in double density
    bool force = false;                 // overwrite an existing image
};

// The floppy name of a host file name: "NAME.EXT" or "NAME" (a trailing full stop is dropped),
// letters in upper case, 1..8 and 0..3 printable characters.
Result<ThomsonFile> thomson_name(const std::string& host_name);

// The floppy file for an emulated disk file's bytes (header and data); data length from the
// header's end position, type and flag from its type and mode bytes.
Result<ThomsonFile> thomson_file(const std::string& host_name,
                                 std::span<const std::uint8_t> disk_file);

// The image bytes of a fresh disk holding files, or why they do not fit.
Result<std::vector<std::uint8_t>> build_image(ImageFormat format, const Geometry& geometry,
                                              const std::vector<ThomsonFile>& files);

// Exports every regular file of directory (hidden files aside, in name order) to image.
// Yields the floppy names written.
Result<std::vector<std::string>> export_image(const std::filesystem::path& directory,
                                              const std::filesystem::path& image,
                                              const ExportOptions& options);

}  // namespace quorvel::image
