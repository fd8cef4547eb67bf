// A station's side of one exchange, for end-to-end tests.
#pragma once

#include <chrono>
#include <filesystem>

#include "support/temp_directory.hpp"

namespace quorvel::test {

// Posts a request the way a station does (everything but byte 0 first, then byte 0) over what
// the mailbox holds, and waits until the server has cleared byte 0. Returns the mailbox bytes,
// or an empty vector when there was no answer in time (the request is then withdrawn).
Bytes post_and_wait(const std::filesystem::path& mailbox, const Bytes& request,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace quorvel::test
