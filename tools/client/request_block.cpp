/*
 * Builds request blocks byte by byte at the offsets the protocol layout headers name: request
 * fills the header bytes and set_descriptor writes the unit and the space-padded name and
 * extension.
 */
#include "request_block.hpp"

#include <algorithm>

#include "protocol/request_layout.hpp"

namespace quorvel::client {

namespace {

constexpr std::size_t task_bytes = mailbox::application_task + 1;

// Writes exactly width bytes, cutting longer text and padding shorter text, so "DEMO" at width 8
// becomes DEMO and four spaces.
void put_padded(Bytes& bytes, std::size_t at, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
    }
}

}  // namespace

Bytes request(std::uint8_t network_code, std::uint8_t application_code, std::size_t size,
              std::uint8_t length) {
    // Allocated at least task_bytes long so the header writes stay in range when size is smaller;
    // the resize then cuts the block back to size.
    Bytes bytes(std::max(size, task_bytes), 0);
    bytes[mailbox::request_length] = length;
    bytes[mailbox::hold] = 0;
    bytes[mailbox::network_task] = network_code;
    bytes[mailbox::application_task] = application_code;
    bytes.resize(size);
    return bytes;
}

void set_descriptor(Bytes& request, std::uint8_t unit, const std::string& name,
                    const std::string& extension) {
    if (request.size() < descriptor::unit + descriptor::size) {
        request.resize(descriptor::unit + descriptor::size, 0);
    }
    request[descriptor::unit] = unit;
    put_padded(request, descriptor::name, name, descriptor::name_size);
    put_padded(request, descriptor::extension, extension, descriptor::extension_size);
}

}  // namespace quorvel::client
