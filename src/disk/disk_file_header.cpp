/*
 * Builds and decodes the 128-byte disk file header: HeaderBuffer methods fill or read one whole
 * copy, while read_end_position and write_end_position touch only the three end-position bytes of
 * an open host file.
 */
#include "disk/disk_file_header.hpp"

#include <algorithm>
#include <string_view>

#include "protocol/byte_order.hpp"

namespace quorvel {

std::uint32_t HeaderBuffer::end_position() const {
    return read_le24(bytes, header::end_position);
}

std::int32_t HeaderBuffer::data_length() const {
    // Both casts keep the subtraction signed: an end position of 100 gives -28 rather than a
    // wrapped unsigned value.
    return static_cast<std::int32_t>(end_position()) - static_cast<std::int32_t>(header::size);
}

void HeaderBuffer::make_fresh(std::uint8_t type, std::uint8_t mode) {
    bytes.fill(0);
    std::copy(header::magic_and_blank.begin(), header::magic_and_blank.end(), bytes.begin());
    bytes[header::nature] = header::created_nature;
    bytes[header::type] = type;
    bytes[header::mode] = mode;
    write_le24(bytes, header::end_position, header::size);
}

void HeaderBuffer::read_from(const HostFile& file) {
    const std::size_t got = file.read_at(0, bytes);
    // Zeroing past got stops bytes of the previously held header from showing through for a file
    // shorter than 128 bytes.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), 0);
}

std::uint32_t read_end_position(const HostFile& file) {
    std::array<std::uint8_t, 3> field{};
    if (file.read_at(header::end_position, field) != field.size()) {
        return 0;
    }
    return read_le24(field, 0);
}

bool write_end_position(HostFile& file, std::uint32_t position) {
    std::array<std::uint8_t, 3> field{};
    write_le24(field, 0, position);
    return file.write_at(header::end_position, field);
}

}  // namespace quorvel
