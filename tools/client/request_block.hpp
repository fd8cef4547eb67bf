// A station's request block as it lies in the mailbox, written from the protocol's layouts: the
// one builder of request bytes for the station tool, the soak, the tests and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/mailbox_layout.hpp"

namespace quorvel::client {

using Bytes = std::vector<std::uint8_t>;

// Bytes 0..3 (length, hold 0, network code, application code), the rest 0, size bytes long.
Bytes request(std::uint8_t network_code, std::uint8_t application_code,
              std::size_t size = mailbox::data, std::uint8_t length = 24);

// The FileDescriptorField of a request (unit, name and extension padded with spaces); a shorter
// request grows to hold it.
void set_descriptor(Bytes& request, std::uint8_t unit, const std::string& name,
                    const std::string& extension);

}  // namespace quorvel::client
