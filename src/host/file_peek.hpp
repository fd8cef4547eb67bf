// A glance at the first bytes of a file, three calls (open, read, close) and never blocking:
// no check of the file's type and no link followed, so a glance at anything but a regular file
// reads nothing or bytes that mean nothing. For a hint that a full open then confirms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quorvel {

// Reads up to out.size() bytes from the start of the file at path; returns how many it read
// (0 when the file is missing or cannot be read).
std::size_t peek_file(const std::string& path, std::span<std::uint8_t> out);

}  // namespace quorvel
