/*
 * Lists a directory through std::filesystem, keeping each entry's final name component as text.
 */
#include <filesystem>
#include <system_error>

#include "host/directory_listing.hpp"
#include "host/host_path.hpp"

namespace quorvel {

std::optional<std::vector<std::string>> read_directory_names(const std::string& directory) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(host_path(directory), error);
    if (error) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    // An error while advancing ends the loop, and the names read up to then are still returned.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        names.push_back(path_text(entries->path().filename()));
    }
    return names;
}

}  // namespace quorvel
