// SAP archives: a 66-byte header, then one record a sector (track by track, sectors 1..16):
// 4 bytes (format, protection, track, sector), the sector XORed with 0xB3, a big-endian CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/geometry.hpp"
#include "image/result.hpp"

namespace quorvel::image {

namespace sap {
inline constexpr std::size_t header_size = 66;
inline constexpr std::size_t signature_offset = 1;
inline constexpr std::size_t record_head_size = 4;  // format, protection, track, sector
inline constexpr std::size_t record_crc_size = 2;
inline constexpr std::uint8_t data_mask = 0xB3;
inline constexpr std::size_t record_format = 0;
inline constexpr std::size_t record_protection = 1;
inline constexpr std::size_t record_track = 2;
inline constexpr std::size_t record_sector = 3;
}  // namespace sap

// The archive's signature, bytes 1..65 of the file.
extern const char sap_signature[];

// True when bytes start like a SAP archive (the signature after the first byte).
bool has_sap_signature(std::span<const std::uint8_t> bytes);

// CRC of a record: 0xFFFF start, nibble table, low nibble first.
std::uint16_t sap_crc(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0xFFFF);

struct SapContent {
    Geometry geometry;
    std::vector<std::uint8_t> sectors;  // raw sectors, track 0 sector 1 first
};

// Decodes a whole archive. The geometry comes from the file size (the format bytes disagree
// between writers); every record's track, sector and CRC are checked.
Result<SapContent> decode_sap(std::span<const std::uint8_t> bytes);

// Encodes the raw sectors of one side (geometry.sides must be 1).
std::vector<std::uint8_t> encode_sap(const Geometry& geometry,
                                     std::span<const std::uint8_t> sectors);

}  // namespace quorvel::image
