// The emulated disk files of the unit directories: the 128-byte header every one begins with,
// and the blocks of a record file (type 5). Numbers inside disk files are little-endian.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel {

namespace header {
inline constexpr std::uint32_t size = 128;
inline constexpr std::uint32_t magic = 0;  // "*NRUSTL*", never compared
inline constexpr std::uint32_t blank = 8;  // eight spaces
inline constexpr std::uint32_t nature = 16;
inline constexpr std::uint32_t type = 17;  // 5 = record file
inline constexpr std::uint32_t mode = 18;
inline constexpr std::uint32_t end_position = 19;  // 24-bit little-endian: 128 + data length
inline constexpr std::uint32_t max_end_position = 0xFFFFFF;
inline constexpr std::uint8_t created_nature = 1;
inline constexpr std::uint8_t record_file_type = 5;
// The first 16 bytes of a header crefi writes.
inline constexpr std::string_view magic_text = "*NRUSTL*";
inline constexpr std::string_view magic_and_blank = "*NRUSTL*        ";
}  // namespace header

// A record file after its header: the record directory at 128..1023 (224 entries of record
// number and first block), the chain table from 1024 (one 16-bit entry per block: the next
// block of a full block, or 0x8000 + the byte count of a record's last block).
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
// The blocks the server reads (the work image) and the first block after the header, the
// directory and a chain table of that many entries.
inline constexpr std::uint32_t max_blocks = work_image_size / block_size;
inline constexpr std::uint32_t first_data_block = (chain_table + 2 * max_blocks) / block_size;
// A directory entry that holds no record: number and first block as erased bytes, so that no
// request for a record number finds it (65535 is therefore no record number).
inline constexpr std::uint16_t unused_entry = 0xFFFF;
}  // namespace record_file

}  // namespace quorvel
