// The three host directories of a run: the start directory (mailboxes, printer spool,
// quorvel.ini), the system directory (floppy A:) and the work directory (floppy B:).
#pragma once

#include <cstddef>
#include <string>

namespace quorvel {

#ifdef _WIN32
inline constexpr char path_separator = '\\';
#else
inline constexpr char path_separator = '/';
#endif

// A unit directory read from quorvel.ini or chosen by browsing is at most this long.
inline constexpr std::size_t max_directory_length = 259;

struct ServerConfig {
    std::string start_directory;   // fixed for the run, no separator at its end (but a root)
    std::string system_directory;  // unit 1, A:, ends with a separator
    std::string work_directory;    // unit 2, B:, ends with a separator
};

// The defaults: START/a/ and START/b/.
ServerConfig default_config(const std::string& start_directory);

// start directory, a separator (unless it ends with one), then name.
std::string path_in_start_directory(const ServerConfig& config, const std::string& name);

}  // namespace quorvel
