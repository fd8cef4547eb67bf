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

// A file of the unit directory that is not in the image, and why.
struct LeftOut {
    std::string path;
    std::string reason;
};

struct ExportReport {
    std::vector<std::string> written;  // the floppy names, in name order
    std::vector<LeftOut> left_out;     // files with no floppy form, in name order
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
// Yields the floppy names written; fails on the first file that has no floppy form.
Result<std::vector<std::string>> export_image(const std::filesystem::path& directory,
                                              const std::filesystem::path& image,
                                              const ExportOptions& options);

// The same, but a file that has no floppy form (no disk file header, a record file, a name
// longer than 8 + 3, a second file of the same floppy name, too large) is left out and listed
// with the reason, and the others are written.
Result<ExportReport> export_what_fits(const std::filesystem::path& directory,
                                      const std::filesystem::path& image,
                                      const ExportOptions& options);

}  // namespace quorvel::image
