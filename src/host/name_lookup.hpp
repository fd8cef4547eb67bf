// Finding a host file by the name a station gives, on hosts that tell letter case apart.
//
// Stations write names in upper case and count on a host that ignores case. The exact name
// wins; otherwise the directory entry equal to it
// ignoring ASCII case. When several entries match that way, the first in byte order is taken
// ("Data" before "data"), so the choice does not depend on the order of the listing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The path (directory + entry name) of the file that name denotes in directory, or nullopt when
// no entry matches. directory ends with a path separator.
std::optional<std::string> find_host_file(const std::string& directory, std::string_view name);

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace quorvel
