// Import: every file of a floppy side becomes an emulated disk file of a unit directory, a
// 128-byte header (type and mode from the directory entry) followed by the file's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/image_reader.hpp"
#include "image/result.hpp"
#include "protocol/disk_file_layout.hpp"

namespace quorvel::image {

struct ImportOptions {
    ReadOptions read;
    bool force = false;  // overwrite files already in the directory
};

// The header that crefi writes, for a file of data_length bytes: "*NRUSTL*", eight spaces,
// nature 1, type, mode, end position 128 + data_length (little-endian), zeros.
std::array<std::uint8_t, header::size> disk_file_header(std::uint8_t type, std::uint8_t mode,
                                                        std::size_t data_length);

// Whether name can be a file of the directory: no path separator, no control character,
// neither "." nor "..".
bool is_safe_host_name(const std::string& name);

// Imports every file of the image's side into directory (created if missing). Files are written
// into a temporary folder inside directory and moved at the end, so a failure leaves the
// directory as it was. A file with no extension is named NAME, without a full stop: hosts that
// keep trailing full stops would otherwise show "NAME.". Yields the host names written, in
// directory order.
Result<std::vector<std::string>> import_image(const std::filesystem::path& image,
                                              const std::filesystem::path& directory,
                                              const ImportOptions& options);

}  // namespace quorvel::image
