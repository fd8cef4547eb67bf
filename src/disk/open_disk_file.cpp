#include "disk/open_disk_file.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "host/host_path.hpp"

namespace quorvel {

namespace {

// Checked before opening, so that a FIFO or a device never blocks the open; checked again on
// the open file, which is what is used.
std::optional<HostFile> open_plain_file(const std::string& path, HostFile::Mode mode,
                                        bool may_be_missing) {
    std::error_code error;
    const auto status = std::filesystem::status(host_path(path), error);
    // A dangling link is not missing: creating through it would write wherever it points.
    const bool missing = std::filesystem::symlink_status(host_path(path), error).type() ==
                         std::filesystem::file_type::not_found;
    if (!(missing && may_be_missing) && status.type() != std::filesystem::file_type::regular) {
        return std::nullopt;
    }
    auto file = HostFile::open(path, mode);
    if (!file || !file->is_regular_file()) {
        return std::nullopt;
    }
    return file;
}

}  // namespace

std::optional<HostFile> open_existing_disk_file(const FileDescriptor& file, HostFile::Mode mode) {
    const auto path = find_existing_file(file);
    if (!path) {
        return std::nullopt;
    }
    return open_plain_file(*path, mode, false);
}

std::optional<HostFile> create_disk_file(const FileDescriptor& file) {
    const auto path = path_for_creation(file);
    if (!path) {
        return std::nullopt;
    }
    return open_plain_file(*path, HostFile::Mode::create, true);
}

}  // namespace quorvel
