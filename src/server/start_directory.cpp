/*
 * Answers questions about a start directory with the file names a server uses there: the paths
 * come from default_config(start_directory), and only config_of_start_directory also reads the
 * configuration file.
 */
#include "server/start_directory.hpp"

#include "exchange/station_mailbox.hpp"
#include "protocol/mailbox_layout.hpp"
#include "server/config_file.hpp"
#include "server/network_init.hpp"
#include "services/services.hpp"

namespace quorvel {

ServerConfig config_of_start_directory(const std::string& start_directory) {
    ServerConfig config = default_config(start_directory);
    // Values the file gives replace the defaults set just above.
    read_config_file(config_file_path(start_directory), config);
    return config;
}

std::string config_file_path(const std::string& start_directory) {
    return path_in_start_directory(default_config(start_directory), config_file_name);
}

std::string nr3_dat_path_of(const ServerConfig& config) {
    return nr3_dat_path(config);
}

std::string printer_spool_path(const std::string& start_directory) {
    return path_in_start_directory(default_config(start_directory), printer_spool_file);
}

bool station_request_pending(const std::string& start_directory, int station) {
    // Only a glance that reports pending counts; any other result gives false.
    return StationMailbox::glance(path_in_start_directory(default_config(start_directory),
                                                          mailbox_file_name(station))) ==
           StationMailbox::Glance::pending;
}

}  // namespace quorvel
