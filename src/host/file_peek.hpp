// A glance at the first bytes of a file, three calls (open, read, close) and never blocking:
// no check of the file's type and no link followed, so a glance at anything but a regular file
// reads nothing or bytes that mean nothing. For a hint that a full open then confirms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quorvel {

struct Peek {
    std::size_t size = 0;  // bytes read (0 when the file is missing or cannot be read)
    // The file is there but another program holds it so that it cannot be read now (Windows:
    // opened without sharing, or its bytes locked; POSIX: a write lease): a later glance may
    // read it.
    bool busy = false;
};

// Reads up to out.size() bytes from the start of the file at path.
Peek peek_file(const std::string& path, std::span<std::uint8_t> out);

}  // namespace quorvel
