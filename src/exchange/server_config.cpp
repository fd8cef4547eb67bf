/*
 * Derives the unit directories and the paths in the start directory using the host's path
 * separator.
 */
#include "exchange/server_config.hpp"

namespace quorvel {

ServerConfig default_config(const std::string& start_directory) {
    ServerConfig config;
    config.start_directory = start_directory;
    // A start directory of /srv gives /srv/a/ and /srv/b/.
    config.system_directory = start_directory + path_separator + 'a' + path_separator;
    config.work_directory = start_directory + path_separator + 'b' + path_separator;
    return config;
}

std::string as_unit_directory(std::string directory) {
    const bool ends_with_separator =
        !directory.empty() &&
        (directory.back() == path_separator || (path_separator == '\\' && directory.back() == '/'));
    if (!directory.empty() && !ends_with_separator) {
        directory += path_separator;
    }
    return directory;
}

std::string path_in_start_directory(const ServerConfig& config, const std::string& name) {
    std::string path = config.start_directory;
    // A root such as / already ends with a separator and gets no second one.
    if (path.empty() || path.back() != path_separator) {
        path += path_separator;
    }
    return path + name;
}

}  // namespace quorvel
