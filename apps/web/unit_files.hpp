// The unit directories and the printer spool as the web console reads them, on its own thread,
// under the rules of a station's requests: the unit as the core's unit_reach() sees it now (a
// unit that is the start directory or contains it is refused), a plain name of the directory's
// listing, never through a symbolic link, only a regular file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace quorvel::web {

// A file opened for reading, read in blocks: what a download holds, whatever the file's size.
class OpenedFile {
  public:
    virtual ~OpenedFile() = default;
    virtual std::uint64_t size() const = 0;
    // Up to count bytes at offset into out; how many were there (short at the end).
    virtual std::size_t read_at(std::uint64_t offset, char* out, std::size_t count) const = 0;
};

// The file name of the unit directory, opened; nullptr when the unit is refused (seen from
// start_directory), or name is not a regular file of its listing, a link, or cannot be opened.
std::unique_ptr<OpenedFile> open_unit_file(const std::string& directory,
                                           const std::string& start_directory,
                                           const std::string& name);

// The spool file at path, opened (nullptr when there is none, or it is not a regular file).
std::unique_ptr<OpenedFile> open_spool(const std::string& path);

// The last max_size bytes of the spool file at path ("" when there is none), and whether
// earlier bytes were left out.
struct SpoolTail {
    std::string bytes;
    std::uint64_t size = 0;
    bool cut = false;
};
SpoolTail read_spool_tail(const std::string& path, std::uint64_t max_size);

}  // namespace quorvel::web
