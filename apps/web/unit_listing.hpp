// A page of a unit directory's listing as the web console shows it: the regular files (never a
// link) a station may reach (the unit as the core's unit_reach() sees it now, each name through
// path_in_unit()), in byte order of their names, from a name on, a page at a time, with how many
// there are in all. A unit of 200,000 files costs one pass over the directory and the memory of one
// page, whoever asks and however often.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::web {

struct UnitFile {
    std::string name;  // the host's bytes (UTF-8 on Windows)
    std::uint64_t size = 0;
    std::time_t modified = 0;
};

struct UnitPage {
    std::vector<UnitFile> files;  // at most the page's size, names above `after`
    std::size_t total = 0;        // regular files of the directory
    bool more = false;            // files after the page's last
};

// The page of the unit directory after the name after ("" from the first), at most page_size
// files; nullopt when the unit is refused (seen from start_directory) or cannot be listed.
std::optional<UnitPage> list_unit_page(const std::string& directory,
                                       const std::string& start_directory, const std::string& after,
                                       std::size_t page_size);

// A name as the operator reads it: UTF-8 as it is (control bytes as \xHH), a name of other
// bytes (a station's Windows-1252 written on a host of UTF-8 names) as the EventLog shows
// station text.
std::string shown_name(std::string_view name);

// A name as a query value that gives its bytes back (each byte outside A-Z a-z 0-9 - . _ ~ as
// %HH): what the page puts after "name=" or "after=".
std::string name_key(std::string_view name);

}  // namespace quorvel::web
