// A browse of a unit: the unit the operator points at another directory, and the front-end's
// own file chooser that the runtime runs for it. Part of the core's public interface.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quorvel {

enum class Unit { system, work };

// The front-end's file chooser, pointed at directory (start_directory as fallback). Returns the
// full path of the file the operator confirmed, or nullopt when cancelled or failed.
using FileChooser = std::function<std::optional<std::string>(const std::string& directory,
                                                             const std::string& start_directory)>;

}  // namespace quorvel
