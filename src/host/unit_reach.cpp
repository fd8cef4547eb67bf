#include "host/unit_reach.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "host/chosen_directory_hold.hpp"
#include "host/held_directory.hpp"
#include "host/host_path.hpp"
#include "host/link_target.hpp"

namespace quorvel {

namespace {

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

// A unit's chosen directory: its identity, and where the host needs it a hold on it so that,
// removed, it keeps its identity to itself (no directory made later can be given it).
struct ChosenDirectory {
    std::optional<DirectoryIdentity> identity;  // none yet for one missing when it was chosen
    std::unique_ptr<HeldDirectory> held;
};

ChosenDirectory chosen_now(const std::string& directory) {
    ChosenDirectory chosen;
    if (holds_nul(directory)) {
        return chosen;
    }
    // The hold first, so that the identity taken is the held directory's.
    chosen.held = hold_chosen_directory(directory);
    chosen.identity = identity_of_directory(directory);
    if (!chosen.identity) {
        chosen.held.reset();  // missing when chosen: the first directory seen there is taken
    }
    return chosen;
}

// The chosen unit directories by their text. The server's thread and the web console's share
// them.
struct ChosenUnits {
    std::mutex mutex;
    std::map<std::string, ChosenDirectory, std::less<>> directories;
};

ChosenUnits& chosen_units() {
    static ChosenUnits chosen;
    return chosen;
}

// Whether directory, whose identity is now unit, is still the chosen one: a path never chosen
// is, and a chosen one that was missing takes the first directory seen there.
bool still_chosen(const std::string& directory, const DirectoryIdentity& unit) {
    ChosenUnits& chosen = chosen_units();
    const std::lock_guard lock(chosen.mutex);
    const auto found = chosen.directories.find(directory);
    if (found == chosen.directories.end()) {
        return true;
    }
    if (!found->second.identity) {
        found->second = chosen_now(directory);
    }
    return found->second.identity == unit;
}

}  // namespace

void choose_unit_directory(const std::string& directory) {
    if (directory.empty()) {
        return;
    }
    ChosenDirectory now = chosen_now(directory);
    ChosenUnits& chosen = chosen_units();
    const std::lock_guard lock(chosen.mutex);
    chosen.directories[directory] = std::move(now);
}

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
    return still_chosen(directory, *unit) ? UnitReach::usable : UnitReach::replaced;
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

std::optional<std::string> entry_to_open(const std::string& directory, const std::string& path) {
    const EntryKind kind = entry_kind(path);
    if (kind != EntryKind::link) {
        return path;
    }
    auto target = resolved_path(path);
    const auto unit = resolved_path(directory);
    if (!target || !unit) {
        return std::nullopt;
    }
    // Inside: the unit's resolved path, then a separator (the root already ends with one), then
    // at least one more character.
    constexpr char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    const std::size_t stem = unit->size() - (!unit->empty() && unit->back() == separator ? 1 : 0);
    if (target->size() > stem + 1 && target->compare(0, stem, *unit, 0, stem) == 0 &&
        (*target)[stem] == separator) {
        return target;
    }
    return std::nullopt;
}

bool entry_in_unit(const std::string& directory, const std::string& path) {
    return entry_to_open(directory, path).has_value();
}

std::optional<std::string> path_in_unit(const std::string& directory,
                                        const std::string& start_directory, std::string_view name) {
    if (!stays_in_unit(name) || unit_reach(directory, start_directory) != UnitReach::usable) {
        return std::nullopt;
    }
    std::string path = path_text(host_path(directory) / host_path(name));
    if (!entry_in_unit(directory, path)) {
        return std::nullopt;
    }
    return path;
}

}  // namespace quorvel
