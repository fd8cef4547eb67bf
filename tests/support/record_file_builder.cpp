/*
 * Builds record-file images in memory for tests. The constructor starts from the tool's empty file
 * and fills later blocks with an offset pattern; the chained setters then edit the header,
 * directory and chain table in place. Tests can compare slices of the result with record_pattern.
 */
#include "support/record_file_builder.hpp"

#include "lib/record_file.hpp"
#include "protocol/byte_order.hpp"
#include "protocol/disk_file_layout.hpp"

namespace quorvel::test {

std::uint8_t record_pattern(std::uint32_t offset) {
    // Multiplying by 7 alone would repeat every 256 bytes; xoring in offset >> 9 changes the
    // pattern per 512-byte block. Offset 0 gives 0, while offset 512 gives 0 ^ 1 = 1, since 512 ×
    // 7 = 3584 leaves 0 modulo 256.
    return static_cast<std::uint8_t>((offset * 7) ^ (offset >> 9));
}

namespace {
// Blocks 0 to 3 keep the bytes empty_record_file gave them; only later blocks get the pattern.
constexpr std::uint32_t first_pattern_block = 4;
}

RecordFileBuilder::RecordFileBuilder(std::uint32_t blocks)
    : bytes_(tools::empty_record_file(blocks)) {
    for (std::uint32_t at = first_pattern_block * record_file::block_size; at < bytes_.size();
         ++at) {
        bytes_[at] = record_pattern(at);
    }
}

RecordFileBuilder& RecordFileBuilder::type(std::uint8_t type) {
    bytes_[header::type] = type;
    return *this;
}

RecordFileBuilder& RecordFileBuilder::end_position(std::uint32_t position) {
    write_le24(bytes_, header::end_position, position);
    return *this;
}

RecordFileBuilder& RecordFileBuilder::record(std::uint32_t index, std::uint16_t number,
                                             std::uint16_t first_block) {
    tools::set_record_entry(bytes_, index, number, first_block);
    return *this;
}

RecordFileBuilder& RecordFileBuilder::full(std::uint16_t block, std::uint16_t next) {
    return raw(block, next);
}

RecordFileBuilder& RecordFileBuilder::last(std::uint16_t block, std::uint16_t size) {
    // With the flag at 0x8000, as the header says, last(9, 100) stores 0x8000 | 100 = 0x8064 as
    // block 9's chain entry.
    return raw(block, static_cast<std::uint16_t>(record_file::last_block_flag | size));
}

RecordFileBuilder& RecordFileBuilder::raw(std::uint16_t block, std::uint16_t chain_entry) {
    tools::set_chain_entry(bytes_, block, chain_entry);
    return *this;
}

Bytes RecordFileBuilder::slice(std::uint32_t block, std::uint32_t from, std::uint32_t size) const {
    // Block 3 with from 10 starts at 3 × 512 + 10 = 1546.
    const auto start = static_cast<std::ptrdiff_t>(block * record_file::block_size + from);
    return Bytes(bytes_.begin() + start, bytes_.begin() + start + size);
}

}  // namespace quorvel::test
