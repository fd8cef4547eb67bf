// A glance at the first bytes of a file, three calls (open, read, close) and never blocking:
// no link followed, and the file's type is looked at only where the read tells nothing (it
// failed, or found no byte), so a glance at a device may read bytes that mean nothing. For a
// hint that a full open then confirms.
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
    // The entry is there but is no regular file: a symbolic link (POSIX), a directory, a FIFO,
    // a device or a socket. A full open would refuse it.
    bool refused = false;
};

// Reads up to out.size() bytes from the start of the file at path.
Peek peek_file(const std::string& path, std::span<std::uint8_t> out);

}  // namespace quorvel
