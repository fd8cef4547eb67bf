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

// The longest path the file chooser hands back (its 260-byte buffer).
inline constexpr std::size_t max_directory_length = 259;

struct ServerConfig {
    std::string start_directory;   // fixed for the run, no separator at its end (but a root)
    std::string system_directory;  // unit 1, A:, ends with a separator
    std::string work_directory;    // unit 2, B:, ends with a separator
};

// The defaults: START/a/ and START/b/.
ServerConfig default_config(const std::string& start_directory);

// A directory as a unit directory: with a path separator at its end, so that a file name can be
// appended ("/srv/b" is the directory /srv/b/). An empty text stays empty (no directory).
std::string as_unit_directory(std::string directory);

// start directory, a separator (unless it ends with one), then name.
std::string path_in_start_directory(const ServerConfig& config, const std::string& name);

}  // namespace quorvel
