// The unit directories and the printer spool as the web console reads them, on its own thread,
// under the rules of a station's requests: a plain name of the directory's listing (no
// separator, no "." or ".."), never through a symbolic link, only a regular file.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::web {

// The bytes of the file name of directory, at most max_size of them; nullopt when name is not a
// regular file of its listing, a link, or cannot be read.
std::optional<std::string> read_unit_file(const std::string& directory, const std::string& name,
                                          std::uint64_t max_size);

// The last max_size bytes of the spool file at path ("" when there is none), and whether
// earlier bytes were left out.
struct SpoolTail {
    std::string bytes;
    std::uint64_t size = 0;
    bool cut = false;
};
SpoolTail read_spool_tail(const std::string& path, std::uint64_t max_size);

}  // namespace quorvel::web
