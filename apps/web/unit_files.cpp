#include "unit_files.hpp"

#include <algorithm>
#include <filesystem>
#include <span>
#include <system_error>

#include "host/directory_listing.hpp"
#include "host/file_status.hpp"
#include "host/host_file.hpp"
#include "host/host_path.hpp"
#include "host/unit_reach.hpp"

namespace quorvel::web {

namespace {

// A regular file, not a link: the same refusal as a station's open.
bool regular_not_link(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(host_path(path), error);
    return !error && std::filesystem::is_regular_file(status);
}

std::string read_from(const HostFile& file, std::uint64_t offset, std::uint64_t count) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    const std::size_t got = file.read_at(
        offset, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    bytes.resize(got);
    return bytes;
}

}  // namespace

std::optional<std::vector<UnitFile>> list_unit(const std::string& directory,
                                               const std::string& start_directory,
                                               std::size_t max_files) {
    if (unit_reach(directory, start_directory) != UnitReach::usable) {
        return std::nullopt;
    }
    const auto listing = list_directory(directory);
    if (!listing) {
        return std::nullopt;
    }
    std::vector<std::string> names = listing->names();
    std::sort(names.begin(), names.end());
    std::vector<UnitFile> files;
    for (const std::string& name : names) {
        if (files.size() >= max_files) {
            break;
        }
        const auto path = path_in_unit(directory, start_directory, name);
        if (!path || name.find(':') != std::string::npos || !regular_not_link(*path)) {
            continue;
        }
        if (const auto status = file_status(*path)) {
            files.push_back(UnitFile{name, status->size, status->modified});
        }
    }
    return files;
}

std::optional<std::string> read_unit_file(const std::string& directory,
                                          const std::string& start_directory,
                                          const std::string& name, std::uint64_t max_size) {
    // The colon would name a stream of another file on Windows.
    const auto path = path_in_unit(directory, start_directory, name);
    if (!path || name.find(':') != std::string::npos) {
        return std::nullopt;
    }
    const auto listing = list_directory(directory);
    if (!listing || std::find(listing->names().begin(), listing->names().end(), name) ==
                        listing->names().end()) {
        return std::nullopt;
    }
    auto file = HostFile::open(*path, HostFile::Mode::read, HostFile::Links::refuse);
    if (!file || !file->is_regular_file()) {
        return std::nullopt;
    }
    // One byte more than allowed tells a file too large from one of the largest size.
    std::string bytes = read_from(*file, 0, max_size + 1);
    if (bytes.size() > max_size) {
        return std::nullopt;
    }
    return bytes;
}

SpoolTail read_spool_tail(const std::string& path, std::uint64_t max_size) {
    SpoolTail tail;
    auto file = HostFile::open(path, HostFile::Mode::read, HostFile::Links::refuse);
    if (!file || !file->is_regular_file()) {
        return tail;
    }
    const auto status = file_status(path);
    tail.size = status ? status->size : 0;
    const std::uint64_t from = tail.size > max_size ? tail.size - max_size : 0;
    tail.cut = from > 0;
    tail.bytes = read_from(*file, from, tail.size - from);
    return tail;
}

}  // namespace quorvel::web
