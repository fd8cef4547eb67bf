// Numbers in requests, replies and the data area are big-endian; numbers inside disk files
// (the end position of a header, the tables of a record file) are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvel {

// Big-endian: the bytes 0x12 0x34 at at give 0x1234, and read_le16 of the same bytes gives 0x3412.
// Each reader needs at plus its width to lie within bytes.
constexpr std::uint16_t read_be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}
// Each byte is widened to 32 bits before the shift, so the first byte lands in bits 16 to 23.
constexpr std::uint32_t read_be24(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 16) | (std::uint32_t{bytes[at + 1]} << 8) | bytes[at + 2];
}
constexpr std::uint16_t read_le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
constexpr std::uint32_t read_le24(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) |
           (std::uint32_t{bytes[at + 2]} << 16);
}

// Writers take a 32-bit value and store only its low 16 or 24 bits, dropping any higher bits:
// write_be16 of 0x12345 stores 0x23 0x45.
constexpr void write_be16(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}
constexpr void write_be24(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 16);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 2] = static_cast<std::uint8_t>(value);
}
constexpr void write_le16(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
// Little-endian 24-bit, as used for a header's end position: 0x000468 (128 + 1000) is stored as
// 0x68 0x04 0x00.
constexpr void write_le24(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 2] = static_cast<std::uint8_t>(value >> 16);
}

}  // namespace quorvel
