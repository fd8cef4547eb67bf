// The check of a unit directory at each network initialisation (start-up, every browse): one
// that does not exist is told to the operator; one that is the start directory or one of its
// parents is refused, for a station would reach the mailboxes, quorvel.ini and the lock through
// it (a catalogue lists them, a put overwrites a mailbox).
#pragma once

#include <optional>
#include <string>

#include "exchange/server_config.hpp"

namespace quorvel {

enum class UnitDirectoryState {
    usable,
    none,                  // empty text: no directory (the unit answers as it always does)
    missing,               // no directory of that name
    over_start_directory,  // the start directory itself, or a directory above it
};

UnitDirectoryState unit_directory_state(const std::string& directory,
                                        const std::string& start_directory);

// Checks both unit directories of config: marks a unit over the start directory as refused (its
// requests fail as those of a unit without directory) and returns the operator's line for each
// unit that is missing or refused, "Disquette B: ..." (nullopt for a usable one).
struct UnitDirectoryWarnings {
    std::optional<std::string> system;
    std::optional<std::string> work;
};
UnitDirectoryWarnings check_unit_directories(ServerConfig& config);

}  // namespace quorvel
