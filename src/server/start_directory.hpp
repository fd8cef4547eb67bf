// A start directory as a server sees it, for programs outside the core (quorvel-station): the
// unit directories a server started there would serve, and where it reads its files. Part of
// the core's public interface.
#pragma once

#include <string>

#include "exchange/server_config.hpp"

namespace quorvel {

// The configuration a server started in start_directory would take: quorvel.ini's directories,
// else the defaults.
ServerConfig config_of_start_directory(const std::string& start_directory);

// quorvel.ini's path in start_directory.
std::string config_file_path(const std::string& start_directory);

// The NR3.DAT that network start-up reads for config.
std::string nr3_dat_path_of(const ServerConfig& config);

// The central printer's spool file in start_directory.
std::string printer_spool_path(const std::string& start_directory);

// Whether station's mailbox in start_directory holds a request the server has not taken yet;
// looked at read-only, so that the look changes nothing for the station or the server.
bool station_request_pending(const std::string& start_directory, int station);

}  // namespace quorvel
