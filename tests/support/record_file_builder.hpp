// Builds record files (type 5) for tests: a header, the record directory, the chain table and
// blocks whose bytes tell where they come from.
#pragma once

#include <cstdint>

#include "support/temp_directory.hpp"

namespace quorvel::test {

class RecordFileBuilder {
  public:
    // A file of blocks × 512 bytes, its end position the file size. Every directory entry
    // starts unused (record number and first block 0xFFFF); every byte from block 4 on holds
    // a pattern of its offset.
    explicit RecordFileBuilder(std::uint32_t blocks);

    RecordFileBuilder& type(std::uint8_t type);
    RecordFileBuilder& end_position(std::uint32_t position);
    RecordFileBuilder& record(std::uint32_t index, std::uint16_t number, std::uint16_t first_block);
    // A full block continuing in next.
    RecordFileBuilder& full(std::uint16_t block, std::uint16_t next);
    // The last block of a record holding size bytes (0x8000 + size); raw(block, value) for any.
    RecordFileBuilder& last(std::uint16_t block, std::uint16_t size);
    RecordFileBuilder& raw(std::uint16_t block, std::uint16_t chain_entry);

    const Bytes& bytes() const { return bytes_; }
    // size bytes of the file from 512 × block + from.
    Bytes slice(std::uint32_t block, std::uint32_t from, std::uint32_t size) const;

  private:
    Bytes bytes_;
};

// The pattern byte at a file offset of a built record file.
std::uint8_t record_pattern(std::uint32_t offset);

}  // namespace quorvel::test
