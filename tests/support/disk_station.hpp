// A station speaking to the core about disk files: request builders and reply readers shared by
// the disk handler tests.
#pragma once

#include <string>

#include "protocol/task_codes.hpp"
#include "support/station_harness.hpp"

namespace quorvel::test {

inline const std::string indent(16, ' ');

inline Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

inline Bytes numbered(std::size_t size, std::size_t seed = 0) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<std::uint8_t>((i + seed) % 251);
    }
    return data;
}

inline Bytes file_request(std::uint8_t code, std::uint8_t unit, const std::string& name,
                          const std::string& ext) {
    Bytes bytes = request(9, code);
    set_descriptor(bytes, unit, name, ext);
    return bytes;
}

inline Bytes crefi_request(std::uint8_t unit, const std::string& name, const std::string& ext,
                           std::uint8_t type, std::uint8_t mode) {
    Bytes bytes = file_request(task::crefi, unit, name, ext);
    bytes[23] = type;
    bytes[24] = mode;
    return bytes;
}

inline Bytes number_request(std::uint8_t code, std::uint8_t number) {
    Bytes bytes = request(9, code);
    bytes[11] = number;
    return bytes;
}

// lirfi or ecrfi: count at bytes 4..5, number at 11, offset at 12..14; data from 128.
inline Bytes transfer_request(std::uint8_t code, std::uint8_t number, std::uint32_t offset,
                              std::uint16_t count, const Bytes& data = {}) {
    Bytes bytes = number_request(code, number);
    bytes[4] = static_cast<std::uint8_t>(count >> 8);
    bytes[5] = static_cast<std::uint8_t>(count);
    bytes[12] = static_cast<std::uint8_t>(offset >> 16);
    bytes[13] = static_cast<std::uint8_t>(offset >> 8);
    bytes[14] = static_cast<std::uint8_t>(offset);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// The reply: byte 64 and the bytes it announces.
inline Bytes reply_of(const Bytes& mailbox) {
    return slice(mailbox, 64, std::size_t{mailbox.at(64)} + 1);
}

}  // namespace quorvel::test
