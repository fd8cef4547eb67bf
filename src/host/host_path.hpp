// Paths are UTF-8 text inside the server and the host's own encoding at its boundary (UTF-16 on
// Windows, bytes unchanged elsewhere), so that a directory named "Élèves" or "Ωmega" works.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel {

std::filesystem::path host_path(std::string_view utf8);
std::string path_text(const std::filesystem::path& path);

}  // namespace quorvel
