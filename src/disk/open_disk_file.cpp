#include "disk/open_disk_file.hpp"

#include <string>

namespace quorvel {

std::optional<HostFile> open_existing_disk_file(const FileDescriptor& file, HostFile::Mode mode) {
    const auto path = find_existing_file(file);
    if (!path) {
        return std::nullopt;
    }
    // The open itself refuses anything but a regular file, without blocking.
    return HostFile::open(*path, mode);
}

std::optional<HostFile> create_disk_file(const FileDescriptor& file,
                                         std::span<const std::uint8_t> header) {
    const auto path = path_for_creation(file);
    if (!path) {
        return std::nullopt;
    }
    if (auto existing = HostFile::open(*path, HostFile::Mode::read_write)) {
        // The header goes over the old first bytes before the rest is cut, so a refused write
        // leaves the file as it was rather than empty and headerless.
        if (!existing->write_at(0, header) || !existing->truncate(header.size())) {
            return std::nullopt;
        }
        return existing;
    }
    // Never through a link: a dangling one would create its target wherever it points.
    auto created = HostFile::open(*path, HostFile::Mode::create_new);
    if (!created) {
        return std::nullopt;
    }
    if (!created->write_at(0, header)) {
        created->close();
        remove_host_file(*path);
        return std::nullopt;
    }
    return created;
}

}  // namespace quorvel
