#include "disk/open_disk_file.hpp"

#include <string>

#include "host/unit_reach.hpp"
#include "host/whole_write.hpp"

namespace quorvel {

namespace {

// The file at path, an entry of the unit directory, opened in mode; a failure other than a
// missing file is noted. Every disk file is opened here. The entry is looked at again just
// before the open, and the open follows no link at its last component: a plain entry swapped for
// a link after the station's name was checked is refused, never followed out of the unit. A
// link that leads inside the unit is opened at where it leads, without following.
std::optional<HostFile> open_noting(const FileDescriptor& file, const std::string& path,
                                    HostFile::Mode mode, std::vector<FailedOpen>& failed_opens,
                                    bool& missing) {
    missing = false;
    const auto target = entry_to_open(file.directory, path);
    if (!target) {
        return std::nullopt;  // a link leading out of the unit: there, but not served
    }
    OpenFailure failure;
    auto opened = HostFile::open(*target, mode, HostFile::Links::refuse, failure);
    missing = !opened && failure.reason == OpenFailure::Reason::missing;
    if (!opened && !missing) {
        failed_opens.push_back({path, failure});
    }
    return opened;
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
    return open_noting(file, *path, mode, failed_opens, missing);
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
    if (auto existing =
            open_noting(file, *path, HostFile::Mode::read_write, failed_opens, missing)) {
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
    auto created = open_noting(file, *path, HostFile::Mode::create_new, failed_opens, missing);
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
