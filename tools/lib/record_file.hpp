// Record files (type 5): numbered records, each a chain of 512-byte blocks.
//
// Blocks are numbered from the start of the file. Bytes 0..127 hold the DiskFileHeader; bytes
// 128..1023 the record directory (224 entries of 4 bytes, little-endian: record number, first
// block); from byte 1024 the chain table (one little-endian 16-bit entry per block: the next
// block, or 0x8000 | byte count for a record's last block). The server reads at most the first
// 512 blocks, so the chain table ends at byte 2047 and data blocks start at block 4.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "byte_files.hpp"
#include "protocol/disk_file_layout.hpp"

namespace quorvel::tools {

namespace record_layout {
namespace wire = ::quorvel::record_file;
using wire::block_size;
using wire::directory_entries;
using wire::directory_entry_size;
using wire::last_block_flag;
using wire::last_block_size_mask;
inline constexpr std::uint32_t directory_offset = wire::directory;
inline constexpr std::uint32_t chain_offset = wire::chain_table;
using wire::first_data_block;
using wire::max_blocks;
inline constexpr std::uint32_t max_file_size = wire::work_image_size;
inline constexpr std::uint16_t unused = wire::unused_entry;
}  // namespace record_layout

struct RecordInput {
    std::uint16_t number = 0;
    Bytes data;
};

// A record file of blocks × 512 bytes holding no record: the header (type 5, mode, end position
// the file size), every directory entry unused (0xFFFF, 0xFFFF), the chain table and blocks 0.
Bytes empty_record_file(std::uint32_t blocks, std::uint8_t mode = 0);
// Directory entry index of file: the record's number and its first block.
void set_record_entry(Bytes& file, std::uint32_t index, std::uint16_t number,
                      std::uint16_t first_block);
// The chain table's entry of block: the next block, or last_block_flag | size for a record's
// last block.
void set_chain_entry(Bytes& file, std::uint32_t block, std::uint16_t entry);

// A record file of the given records (one directory entry and one chain each, in the order
// given) and mode. Refuses duplicate or unusable record numbers, more than 224 records and
// records that do not fit into the 508 data blocks, with a failure ToolError.
Bytes build_record_file(const std::vector<RecordInput>& records, std::uint8_t mode = 0);

struct RecordSummary {
    std::uint32_t entry = 0;  // directory index
    std::uint16_t number = 0;
    std::uint16_t first_block = 0;
    std::uint32_t blocks = 0;
    std::uint32_t bytes = 0;
    std::string problem;  // empty for a sound chain
};

// The directory entries in use (first block neither 0 nor 0xFFFF) with their chains.
std::vector<RecordSummary> list_records(std::span<const std::uint8_t> file,
                                        const std::string& what);

// The bytes of the record of that number (first directory entry holding it). Refuses, naming
// `what`, a file that is no record file, a missing record and a chain that loops, leaves the
// file or announces more than 512 bytes in a block.
Bytes read_record(std::span<const std::uint8_t> file, std::uint16_t number,
                  const std::string& what);

}  // namespace quorvel::tools
