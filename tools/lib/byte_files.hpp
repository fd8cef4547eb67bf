// Whole host files as bytes, and writes that either replace a file completely or leave it as
// it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace quorvel::tools {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a regular file; a failure ToolError naming the file when it cannot be read.
Bytes read_whole_file(const std::filesystem::path& path);

// Writes bytes to a temporary file in the same directory, then renames it over path, so that
// a reader finds either the old file or the new one, never a part. Throws a failure ToolError
// (and leaves path untouched) when any step fails.
void write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace quorvel::tools
