// chaenr and supenr: records of a record file (type 5), each kept in a chain of 512-byte blocks.
//
// The record file, little-endian inside: the DiskFileHeader at 0..127, the record directory
// at 128..1023 (224 entries of record number and first block), the chain table from 1024 (one
// 16-bit entry per block: the next block of a full block, or 0x8000 + the byte count of a
// record's last block).
#pragma once

#include <cstddef>
#include <cstdint>

#include "exchange/request.hpp"

namespace quorvel {

namespace record_file {
inline constexpr std::uint32_t block_size = 512;
inline constexpr std::uint32_t work_image_size = 262144;  // blocks 0..511
inline constexpr std::uint32_t directory = 128;
inline constexpr std::uint32_t directory_entries = 224;
inline constexpr std::uint32_t directory_entry_size = 4;  // record number, first block
inline constexpr std::uint32_t chain_table = 1024;
inline constexpr std::uint16_t last_block_flag = 0x8000;
inline constexpr std::uint16_t last_block_size_mask = 0x1FFF;
inline constexpr int max_blocks_walked = 508;
}  // namespace record_file

namespace chaenr_request {
inline constexpr std::uint32_t requested_length = 4;  // 16-bit
inline constexpr std::uint32_t record_number = 23;    // 16-bit
inline constexpr std::uint32_t offset = 25;           // 24-bit: record bytes to skip
}  // namespace chaenr_request

void chaenr(Request& request);
void supenr(Request& request);

}  // namespace quorvel
