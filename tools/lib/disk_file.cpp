/*
 * Reads and writes the 128-byte header that starts an emulated disk file. Its 24-bit little-endian
 * end position counts both the header and the data. wrap_disk_file builds a header around data,
 * and read_header decodes the fields. declared_data calls read_header and then cuts the data out
 * by the end position. has_disk_file_magic only compares the leading magic bytes.
 */
#include "disk_file.hpp"

#include <algorithm>

#include "protocol/byte_order.hpp"
#include "protocol/disk_file_layout.hpp"
#include "tool_error.hpp"

namespace quorvel::tools {

HeaderFields read_header(std::span<const std::uint8_t> file, const std::string& what) {
    if (file.size() < header::size) {
        throw failure(what + ": truncated header (" + std::to_string(file.size()) +
                      " bytes, a disk file starts with 128)");
    }
    HeaderFields fields;
    // The magic is kept as text for display: any byte outside 0x20..0x7E becomes '.', so an odd
    // header still prints on one line.
    for (std::size_t i = header::magic; i < header::blank; ++i) {
        fields.magic.push_back(file[i] >= 0x20 && file[i] < 0x7F ? static_cast<char>(file[i])
                                                                 : '.');
    }
    fields.nature = file[header::nature];
    fields.type = file[header::type];
    fields.mode = file[header::mode];
    fields.end_position = read_le24(file, header::end_position);
    return fields;
}

bool has_disk_file_magic(std::span<const std::uint8_t> file) {
    return file.size() >= header::magic_text.size() &&
           std::equal(header::magic_text.begin(), header::magic_text.end(), file.begin());
}

Bytes wrap_disk_file(std::span<const std::uint8_t> data, std::uint8_t type, std::uint8_t mode,
                     std::uint8_t nature) {
    // Checked before building, so the end position written below always fits its 24 bits.
    if (data.size() > max_data_length) {
        throw failure("a disk file holds at most " + std::to_string(max_data_length) +
                      " bytes of data (" + std::to_string(data.size()) + " given)");
    }
    // The header crefi writes, with the nature asked for: the magic and its blank, nature,
    // type, mode, the end position, zeros up to byte 127.
    Bytes bytes(header::size, 0);
    std::copy(header::magic_and_blank.begin(), header::magic_and_blank.end(), bytes.begin());
    bytes[header::nature] = nature;
    bytes[header::type] = type;
    bytes[header::mode] = mode;
    // Example: 280 bytes of data give an end position of 128 + 280 = 408.
    write_le24(bytes, header::end_position, static_cast<std::uint32_t>(header::size + data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

Bytes declared_data(std::span<const std::uint8_t> file, const std::string& what) {
    const HeaderFields fields = read_header(file, what);
    // An end position below 128 would make the slice below run backwards.
    if (fields.end_position < header::size) {
        throw failure(what + ": end position " + std::to_string(fields.end_position) +
                      " lies inside the header");
    }
    // Bytes past the end position are allowed and are left out of the result. Only a file shorter
    // than its end position fails.
    if (file.size() < fields.end_position) {
        throw failure(what + ": truncated (end position " + std::to_string(fields.end_position) +
                      ", file of " + std::to_string(file.size()) + " bytes)");
    }
    return Bytes(file.begin() + header::size, file.begin() + fields.end_position);
}

}  // namespace quorvel::tools
