// A station speaking to the core about disk files: request builders and reply readers shared by
// the disk handler tests.
#pragma once

#include <string>

#include "protocol/byte_order.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/request_layout.hpp"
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
    Bytes bytes = request(task::network_application, code);
    set_descriptor(bytes, unit, name, ext);
    return bytes;
}

inline Bytes crefi_request(std::uint8_t unit, const std::string& name, const std::string& ext,
                           std::uint8_t type, std::uint8_t mode) {
    Bytes bytes = file_request(task::crefi, unit, name, ext);
    bytes[crefi_request::type] = type;
    bytes[crefi_request::mode] = mode;
    return bytes;
}

inline Bytes number_request(std::uint8_t code, std::uint8_t number) {
    Bytes bytes = request(task::network_application, code);
    bytes[quorvel::transfer_request::file_number] = number;
    return bytes;
}

// lirfi or ecrfi: count, number and offset; data from byte 128.
inline Bytes transfer_request(std::uint8_t code, std::uint8_t number, std::uint32_t offset,
                              std::uint16_t count, const Bytes& data = {}) {
    Bytes bytes = number_request(code, number);
    write_be16(bytes, quorvel::transfer_request::count, count);
    write_be24(bytes, quorvel::transfer_request::file_offset, offset);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// catp or cats: the room for the listing, the unit, the 11-character filter (default: any name).
inline Bytes catalogue_request(std::uint8_t code, std::uint16_t buffer,
                               const std::string& filter = std::string(catalogue::name_size,
                                                                       catalogue::any_character),
                               std::uint8_t unit = work_unit) {
    Bytes bytes = request(task::network_application, code);
    write_be16(bytes, catalogue::buffer_size, buffer);
    bytes[catalogue::unit] = unit;
    std::copy(filter.begin(), filter.end(), bytes.begin() + catalogue::filter);
    return bytes;
}

// A request of the given length byte whose bytes past byte 3 are recognisable (0xA0 + i % 16),
// so that what the server keeps can be checked; a signature, if given, padded with spaces in
// the dkboot signature field.
inline Bytes patterned_request(std::uint8_t network, std::uint8_t application, std::uint8_t length,
                               const std::string& signature = "") {
    Bytes bytes = request(network, application, mailbox::data, length);
    for (std::size_t i = mailbox::count; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(0xA0 + i % 16);
    }
    for (std::size_t i = 0; i < dkboot_request::signature_size && !signature.empty(); ++i) {
        bytes[dkboot_request::signature + i] =
            static_cast<std::uint8_t>(i < signature.size() ? signature[i] : ' ');
    }
    return bytes;
}

// The reply: byte 64 and the bytes it announces.
inline Bytes reply_of(const Bytes& bytes) {
    return slice(bytes, mailbox::reply, std::size_t{bytes.at(mailbox::reply)} + 1);
}

}  // namespace quorvel::test
