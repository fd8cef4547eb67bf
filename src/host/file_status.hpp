// Size and time of last change of a host file or directory, symbolic links followed.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace quorvel {

struct FileStatus {
    std::uint64_t size = 0;
    std::time_t modified = 0;
};

// nullopt when the host cannot give the status (missing entry, no permission).
std::optional<FileStatus> file_status(const std::string& path);

// Whether the host has an entry of that name, whatever it is (a dangling link included).
bool host_entry_exists(const std::string& path);

}  // namespace quorvel
