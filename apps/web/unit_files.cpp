#include "unit_files.hpp"

#include <algorithm>
#include <span>

#include "host/directory_listing.hpp"
#include "host/file_status.hpp"
#include "host/host_file.hpp"
#include "host/host_path.hpp"

namespace quorvel::web {

namespace {

bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

std::string path_of(const std::string& directory, const std::string& name) {
    return path_text(host_path(directory) / host_path(name));
}

std::string read_from(const HostFile& file, std::uint64_t offset, std::uint64_t count) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    const std::size_t got = file.read_at(
        offset, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    bytes.resize(got);
    return bytes;
}

}  // namespace

std::optional<std::string> read_unit_file(const std::string& directory, const std::string& name,
                                          std::uint64_t max_size) {
    if (!plain_name(name)) {
        return std::nullopt;
    }
    const auto listing = list_directory(directory);
    if (!listing || std::find(listing->names().begin(), listing->names().end(), name) ==
                        listing->names().end()) {
        return std::nullopt;
    }
    auto file =
        HostFile::open(path_of(directory, name), HostFile::Mode::read, HostFile::Links::refuse);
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
