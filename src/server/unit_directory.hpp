// What the operator hears of the unit directories: at each network initialisation (start-up,
// every browse) a unit whose directory is missing or refused is told, and while the server runs
// a unit whose directory changes state (replaced by a link to the start directory or by another
// directory, removed, back again) is told once more. What a station may reach is decided at each
// use, by unit_reach() (host/unit_reach.hpp); this only tells it.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "exchange/server_config.hpp"
#include "host/unit_reach.hpp"
#include "server/front_end.hpp"

namespace quorvel {

// The operator's line for the unit of letter ('A' or 'B') whose directory is in state reach,
// "Disquette B: le répertoire ... n'existe pas"; nullopt for a usable unit or one without
// directory.
std::optional<std::string> unit_warning(char letter, const std::string& directory, UnitReach reach);

class UnitWarnings {
  public:
    // Looks at both units of config and tells front_end of each that is missing or refused:
    // every one with again (a network initialisation), else only those whose state changed since
    // they were last looked at.
    void tell(const ServerConfig& config, FrontEnd& front_end, bool again);

  private:
    std::array<std::optional<UnitReach>, 2> told_;
};

}  // namespace quorvel
