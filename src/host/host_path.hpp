// Paths are UTF-8 text inside the server and the host's own encoding at its boundary (UTF-16 on
// Windows, bytes unchanged elsewhere), so that a directory named "Élèves" or "Ωmega" works.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "text/path_text.hpp"  // path_text(): a host path back to UTF-8 text

namespace quorvel {

std::filesystem::path host_path(std::string_view utf8);

}  // namespace quorvel
