#include "support/record_file_builder.hpp"

namespace quorvel::test {

std::uint8_t record_pattern(std::uint32_t offset) {
    return static_cast<std::uint8_t>((offset * 7) ^ (offset >> 9));
}

RecordFileBuilder::RecordFileBuilder(std::uint32_t blocks) : bytes_(blocks * 512u, 0) {
    for (std::uint32_t at = 2048; at < bytes_.size(); ++at) {
        bytes_[at] = record_pattern(at);
    }
    const Bytes header = disk_file({}, 5);
    std::copy(header.begin(), header.end(), bytes_.begin());
    end_position(static_cast<std::uint32_t>(bytes_.size()));
    for (std::uint32_t at = 128; at < 1024; ++at) {
        bytes_[at] = 0xFF;
    }
}

RecordFileBuilder& RecordFileBuilder::type(std::uint8_t type) {
    bytes_[17] = type;
    return *this;
}

RecordFileBuilder& RecordFileBuilder::end_position(std::uint32_t position) {
    bytes_[19] = static_cast<std::uint8_t>(position);
    bytes_[20] = static_cast<std::uint8_t>(position >> 8);
    bytes_[21] = static_cast<std::uint8_t>(position >> 16);
    return *this;
}

RecordFileBuilder& RecordFileBuilder::record(std::uint32_t index, std::uint16_t number,
                                             std::uint16_t first_block) {
    const std::uint32_t at = 128 + 4 * index;
    bytes_[at] = static_cast<std::uint8_t>(number);
    bytes_[at + 1] = static_cast<std::uint8_t>(number >> 8);
    bytes_[at + 2] = static_cast<std::uint8_t>(first_block);
    bytes_[at + 3] = static_cast<std::uint8_t>(first_block >> 8);
    return *this;
}

RecordFileBuilder& RecordFileBuilder::full(std::uint16_t block, std::uint16_t next) {
    return raw(block, next);
}

RecordFileBuilder& RecordFileBuilder::last(std::uint16_t block, std::uint16_t size) {
    return raw(block, static_cast<std::uint16_t>(0x8000 | size));
}

RecordFileBuilder& RecordFileBuilder::raw(std::uint16_t block, std::uint16_t chain_entry) {
    const std::uint32_t at = 1024 + 2u * block;
    bytes_[at] = static_cast<std::uint8_t>(chain_entry);
    bytes_[at + 1] = static_cast<std::uint8_t>(chain_entry >> 8);
    return *this;
}

Bytes RecordFileBuilder::slice(std::uint32_t block, std::uint32_t from, std::uint32_t size) const {
    const auto start = static_cast<std::ptrdiff_t>(block * 512 + from);
    return Bytes(bytes_.begin() + start, bytes_.begin() + start + size);
}

}  // namespace quorvel::test
