// quorvel.ini: two text lines, the system directory then the work directory.
#pragma once

#include <string>

#include "exchange/server_config.hpp"

namespace quorvel {

inline constexpr const char* config_file_name = "quorvel.ini";

// Overrides the unit directories of config from the configuration file at path. Each line is
// read with at most 259 characters, line end included; a line read that is not empty loses its
// last character (the line end, for a file the server wrote). A missing file, or a missing
// line, leaves the default.
void read_config_file(const std::string& path, ServerConfig& config);

// Writes the two unit directories, each followed by a line end, into quorvel.ini in the start
// directory. The file is replaced atomically: the lines go to a temporary file in the start
// directory first, which is then renamed over it. Returns false, leaving any former file as it
// was, when that cannot be done.
bool write_config_file(const ServerConfig& config);

// Start-up: the start directory (the process's current directory), the defaults, quorvel.ini.
ServerConfig load_start_up_config();

}  // namespace quorvel
