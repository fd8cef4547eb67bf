// What keeps a unit's chosen directory to itself while it is served: removed, no directory made
// later in its place may be given its identity.
#pragma once

#include <memory>
#include <string>

#include "host/held_directory.hpp"

namespace quorvel {

// A hold on directory as it is now; nullptr where the host needs none or it cannot be held.
std::unique_ptr<HeldDirectory> hold_chosen_directory(const std::string& directory);

}  // namespace quorvel
