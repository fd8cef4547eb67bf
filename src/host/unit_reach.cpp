#include "host/unit_reach.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "host/held_directory.hpp"
#include "host/host_path.hpp"

namespace quorvel {

namespace {

bool holds_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// The identities of a start directory and of each of its parents, up to the root.
struct StartDirectoryAncestry {
    std::string start_directory;
    std::vector<DirectoryIdentity> identities;
};

std::vector<DirectoryIdentity> identities_up_from(const std::string& start_directory) {
    std::vector<DirectoryIdentity> identities;
    if (holds_nul(start_directory)) {
        return identities;
    }
    std::filesystem::path above = host_path(start_directory.empty() ? "." : start_directory);
    if (above.is_relative()) {
        std::error_code error;
        above = std::filesystem::absolute(above, error);
    }
    for (int depth = 0; depth < 4096; ++depth) {
        if (const auto identity = identity_of_directory(path_text(above))) {
            identities.push_back(*identity);
        }
        const auto parent = above.parent_path();
        if (parent == above || parent.empty()) {
            break;
        }
        above = parent;
    }
    return identities;
}

// Taken again when the start directory changes or could not be looked at: the server's thread
// and the web console's each keep their own.
const std::vector<DirectoryIdentity>& ancestry_of(const std::string& start_directory) {
    thread_local StartDirectoryAncestry ancestry;
    if (ancestry.identities.empty() || ancestry.start_directory != start_directory) {
        ancestry.start_directory = start_directory;
        ancestry.identities = identities_up_from(start_directory);
    }
    return ancestry.identities;
}

}  // namespace

UnitReach unit_reach(const std::string& directory, const std::string& start_directory) {
    if (directory.empty()) {
        return UnitReach::none;
    }
    if (holds_nul(directory)) {
        return UnitReach::unusable_path;
    }
    const auto unit = identity_of_directory(directory);
    if (!unit) {
        return UnitReach::missing;
    }
    for (const DirectoryIdentity& above : ancestry_of(start_directory)) {
        if (above == *unit) {
            return UnitReach::over_start_directory;
        }
    }
    return UnitReach::usable;
}

bool stays_in_unit(std::string_view name) {
    while (!name.empty() && name.back() == '.') {
        name.remove_suffix(1);
    }
    if (name.empty() || name == "." || name == ".." || holds_nul(name)) {
        return false;
    }
    for (const char c : name) {
        if (is_separator(c)) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> path_in_unit(const std::string& directory,
                                        const std::string& start_directory, std::string_view name) {
    if (!stays_in_unit(name) || unit_reach(directory, start_directory) != UnitReach::usable) {
        return std::nullopt;
    }
    return path_text(host_path(directory) / host_path(name));
}

}  // namespace quorvel
