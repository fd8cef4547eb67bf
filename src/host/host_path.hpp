// Paths are UTF-8 text inside the server and the host's own encoding at its boundary (UTF-16 on
// Windows, bytes unchanged elsewhere), so that a directory named "Élèves" or "Ωmega" works.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel {

std::filesystem::path host_path(std::string_view utf8);
std::string path_text(const std::filesystem::path& path);

// std::fopen of a UTF-8 path.
std::FILE* open_stream(const std::string& utf8, const char* mode);
// Flushes a stream written with open_stream through to the disk; false when the host refuses.
bool flush_to_disk(std::FILE* stream);

}  // namespace quorvel
