#include "disk/open_disk_file.hpp"

#include <string>

#include "host/whole_write.hpp"

namespace quorvel {

namespace {

// The file at path opened in mode; a failure other than a missing file is noted.
std::optional<HostFile> open_noting(const std::string& path, HostFile::Mode mode,
                                    std::vector<FailedOpen>& failed_opens, bool& missing) {
    OpenFailure failure;
    auto file = HostFile::open(path, mode, HostFile::Links::follow, failure);
    missing = !file && failure.reason == OpenFailure::Reason::missing;
    if (!file && !missing) {
        failed_opens.push_back({path, failure});
    }
    return file;
}

}  // namespace

std::optional<HostFile> open_existing_disk_file(const FileDescriptor& file, HostFile::Mode mode,
                                                std::vector<FailedOpen>& failed_opens) {
    const auto path = find_existing_file(file);
    if (!path) {
        return std::nullopt;
    }
    // The open itself refuses anything but a regular file, without blocking.
    bool missing = false;
    return open_noting(*path, mode, failed_opens, missing);
}

std::optional<HostFile> create_disk_file(const FileDescriptor& file,
                                         std::span<const std::uint8_t> header,
                                         std::vector<FailedOpen>& failed_opens,
                                         std::vector<FailedWrite>& failed_writes) {
    const auto path = path_for_creation(file);
    if (!path) {
        return std::nullopt;
    }
    bool missing = false;
    if (auto existing = open_noting(*path, HostFile::Mode::read_write, failed_opens, missing)) {
        // The header goes over the old first bytes before the rest is cut, so a refused write
        // leaves the file as it was rather than empty and headerless.
        if (!write_whole(*existing, 0, header) || !existing->truncate(header.size())) {
            failed_writes.push_back({*path, existing->write_failure()});
            return std::nullopt;
        }
        return existing;
    }
    if (!missing) {
        return std::nullopt;  // there, but refused: creating it would fail as well
    }
    // Never through a link: a dangling one would create its target wherever it points.
    auto created = open_noting(*path, HostFile::Mode::create_new, failed_opens, missing);
    if (!created) {
        return std::nullopt;
    }
    if (!created->write_at(0, header)) {
        failed_writes.push_back({*path, created->write_failure()});
        created->close();
        remove_host_file(*path);
        return std::nullopt;
    }
    return created;
}

}  // namespace quorvel
