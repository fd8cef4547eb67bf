#include "server/unit_directory.hpp"

#include <filesystem>

#include "host/held_directory.hpp"
#include "host/host_path.hpp"

namespace quorvel {

UnitDirectoryState unit_directory_state(const std::string& directory,
                                        const std::string& start_directory) {
    if (directory.empty()) {
        return UnitDirectoryState::none;
    }
    const auto unit = identity_of_directory(directory);
    if (!unit) {
        return UnitDirectoryState::missing;
    }
    // Compared by identity, not by text: a link, another case or a relative path name the
    // same directory.
    std::filesystem::path above = host_path(start_directory.empty() ? "." : start_directory);
    if (above.is_relative()) {
        std::error_code error;
        above = std::filesystem::absolute(above, error);
    }
    for (int depth = 0; depth < 4096; ++depth) {
        if (identity_of_directory(path_text(above)) == unit) {
            return UnitDirectoryState::over_start_directory;
        }
        const auto parent = above.parent_path();
        if (parent == above || parent.empty()) {
            break;
        }
        above = parent;
    }
    return UnitDirectoryState::usable;
}

namespace {

std::optional<std::string> check_unit(char letter, const std::string& directory, bool& refused,
                                      const std::string& start_directory) {
    const std::string unit = std::string("Disquette ") + letter + ": le répertoire " + directory;
    refused = false;
    switch (unit_directory_state(directory, start_directory)) {
        case UnitDirectoryState::usable:
        case UnitDirectoryState::none:
            return std::nullopt;
        case UnitDirectoryState::missing:
            return unit + " n'existe pas";
        case UnitDirectoryState::over_start_directory:
            refused = true;
            return unit + " est le répertoire de départ ou le contient: " + letter +
                   ": n'est pas servi";
    }
    return std::nullopt;
}

}  // namespace

UnitDirectoryWarnings check_unit_directories(ServerConfig& config) {
    UnitDirectoryWarnings warnings;
    warnings.system = check_unit('A', config.system_directory, config.system_directory_refused,
                                 config.start_directory);
    warnings.work = check_unit('B', config.work_directory, config.work_directory_refused,
                               config.start_directory);
    return warnings;
}

}  // namespace quorvel
