/*
 * Opens files of the unit directories and the printer spool for reading, through HostFile with
 * links refused and only regular files accepted. open_unit_file first checks the unit with
 * path_in_unit, then the name against the directory's listing, and only then opens it.
 * HostOpenedFile wraps the open file together with the size seen at opening, and downloads read it
 * block by block. read_spool_tail instead reads the last bytes of the spool in one go.
 */
#include "unit_files.hpp"

#include <algorithm>
#include <span>

#include "host/directory_listing.hpp"
#include "host/file_status.hpp"
#include "host/host_file.hpp"
#include "host/unit_reach.hpp"

namespace quorvel::web {

namespace {

std::string read_from(const HostFile& file, std::uint64_t offset, std::uint64_t count) {
    // The string is sized for count bytes, then cut to what the read returned, so a file shorter
    // than expected gives fewer bytes.
    std::string bytes(static_cast<std::size_t>(count), '\0');
    const std::size_t got = file.read_at(
        offset, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    bytes.resize(got);
    return bytes;
}

// The size is the one seen at opening: a file growing meanwhile is sent as it was then, one
// shrinking ends short (the connection is then closed).
class HostOpenedFile final : public OpenedFile {
  public:
    HostOpenedFile(HostFile file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t read_at(std::uint64_t offset, char* out, std::size_t count) const override {
        return file_.read_at(offset, std::span(reinterpret_cast<std::uint8_t*>(out), count));
    }

  private:
    HostFile file_;
    std::uint64_t size_;
};

std::unique_ptr<OpenedFile> open_regular(const std::string& path) {
    auto file = HostFile::open(path, HostFile::Mode::read, HostFile::Links::refuse);
    if (!file || !file->is_regular_file()) {
        return nullptr;
    }
    // The size comes from the path's status after opening, not from the open handle.
    const auto status = file_status(path);
    if (!status) {
        return nullptr;
    }
    return std::make_unique<HostOpenedFile>(std::move(*file), status->size);
}

}  // namespace

std::unique_ptr<OpenedFile> open_unit_file(const std::string& directory,
                                           const std::string& start_directory,
                                           const std::string& name) {
    // The colon would name a stream of another file on Windows.
    const auto path = path_in_unit(directory, start_directory, name);
    // The unit check runs first; a name with a colon is refused even inside an accepted unit.
    if (!path || name.find(':') != std::string::npos) {
        return nullptr;
    }
    const auto listing = list_directory(directory);
    // Only a name equal to an entry of the directory's listing passes, so a name with path
    // separators or "..", which no listing holds, is refused.
    if (!listing || std::find(listing->names().begin(), listing->names().end(), name) ==
                        listing->names().end()) {
        return nullptr;
    }
    return open_regular(*path);
}

std::unique_ptr<OpenedFile> open_spool(const std::string& path) {
    return open_regular(path);
}

SpoolTail read_spool_tail(const std::string& path, std::uint64_t max_size) {
    SpoolTail tail;
    auto file = HostFile::open(path, HostFile::Mode::read, HostFile::Links::refuse);
    if (!file || !file->is_regular_file()) {
        return tail;
    }
    const auto status = file_status(path);
    // If the status cannot be read, the size is 0 and nothing is read.
    tail.size = status ? status->size : 0;
    // For example, a size of 10000 with max_size 4096 starts at 5904, reads 4096 bytes and sets
    // cut. A size up to max_size reads the whole file.
    const std::uint64_t from = tail.size > max_size ? tail.size - max_size : 0;
    tail.cut = from > 0;
    tail.bytes = read_from(*file, from, tail.size - from);
    return tail;
}

}  // namespace quorvel::web
