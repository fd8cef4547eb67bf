/*
 * Builds the start directory of a soak run and the model the stations check against. prepare_world
 * draws every file's bytes and both records from one generator seeded by the caller, writes each
 * file of A: through disk_file and the record file builder, and records each file's catalogue name
 * and full size. nr3_dat builds the application table from World::applications, whose boot_file
 * indices point into World::files, so the files must exist first. record_delivery works out, from
 * a Record alone, the bytes a read of it at a given offset should return.
 */
#include "soak_world.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "lib/byte_files.hpp"
#include "lib/names.hpp"
#include "lib/record_file.hpp"
#include "protocol/byte_order.hpp"
#include "protocol/disk_file_layout.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/nr3_layout.hpp"
#include "protocol/request_layout.hpp"

namespace quorvel::soak {

namespace {

// Writes exactly width bytes starting at `at`: text longer than width is cut, shorter text is
// padded with spaces, e.g. "ONE" in a width of 8 gives "ONE" and five spaces; at + width must lie
// within bytes.
void put_padded(Bytes& bytes, std::size_t at, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
    }
}

// A header as crefi writes it, written from the disk file layout alone.
Bytes header_bytes(std::uint8_t type, std::uint8_t mode, std::uint32_t end_position) {
    // Starts all zero, so every header byte not set below stays zero.
    Bytes bytes(header::size, 0);
    std::copy(header::magic_and_blank.begin(), header::magic_and_blank.end(),
              bytes.begin() + header::magic);
    bytes[header::nature] = header::created_nature;
    bytes[header::type] = type;
    bytes[header::mode] = mode;
    // Only the low 24 bits of end_position are stored, least significant byte first.
    write_le24(bytes, header::end_position, end_position);
    return bytes;
}

Bytes nr3_dat(const World& world) {
    using namespace nr3;
    Bytes bytes(entries_offset + entry_size * world.applications.size(), 0);
    bytes[count_offset] = static_cast<std::uint8_t>(world.applications.size());
    for (std::size_t i = 0; i < world.applications.size(); ++i) {
        const std::size_t at = entries_offset + entry_size * i;
        // boot_file indexes World::files, so prepare_world must fill files before calling this.
        const UnitFile& boot = world.files[world.applications[i].boot_file];
        put_padded(bytes, at, world.applications[i].signature, signature_size);
        // After the padded signature, each entry holds the boot file's descriptor: the system unit
        // byte, then the padded name, then the padded extension.
        const std::size_t boot_descriptor = at + signature_size;
        bytes[boot_descriptor] = system_unit;
        put_padded(bytes, boot_descriptor + 1, boot.name, descriptor::name_size);
        put_padded(bytes, boot_descriptor + 1 + descriptor::name_size, boot.extension,
                   descriptor::extension_size);
    }
    return bytes;
}

// A record's bytes, its blocks one after the other.
tools::RecordInput record_input(const Record& record) {
    tools::RecordInput input{record.number, {}};
    for (const Bytes& block : record.blocks) {
        input.data.insert(input.data.end(), block.begin(), block.end());
    }
    return input;
}

}  // namespace

// Eight bytes from each draw of the generator.
Bytes random_bytes(std::mt19937_64& generator, std::size_t size) {
    Bytes bytes(size);
    std::uint64_t draw = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // A new 64-bit draw serves every eighth byte, low byte first: for a size of 10, bytes 0..7
        // come from the first draw and bytes 8 and 9 from the low two bytes of a second, whose
        // other six bytes are discarded.
        if (i % 8 == 0) {
            draw = generator();
        }
        bytes[i] = static_cast<std::uint8_t>(draw >> (8 * (i % 8)));
    }
    return bytes;
}

Bytes disk_file(const Bytes& host_data, std::uint32_t data_length, std::uint8_t type,
                std::uint8_t mode) {
    // The end position counts the header, so ONE's 3000 data bytes give header::size + 3000; only
    // host_data is appended, so when data_length is larger the file stops before its stated end.
    Bytes bytes = header_bytes(type, mode, header::size + data_length);
    bytes.insert(bytes.end(), host_data.begin(), host_data.end());
    return bytes;
}

std::filesystem::path World::mailbox(int station) const {
    return start / mailbox_file_name(station);
}

std::string listed_name(const std::string& name, const std::string& extension) {
    // Goes through the same parser as a station's file name, under an A: prefix, so the catalogue
    // form matches parsed names: "DATA1" and "DAT" give "DATA1   DAT".
    const tools::DiskName disk = tools::parse_disk_name("A:" + name + "." + extension);
    return std::string(disk.name.begin(), disk.name.end()) +
           std::string(disk.extension.begin(), disk.extension.end());
}

World prepare_world(const std::filesystem::path& start, std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    World world;
    world.start = start;
    std::filesystem::create_directories(world.system_dir());
    std::filesystem::create_directories(world.work_dir());

    // Draws happen in call order, so reordering these calls changes every file's bytes for a given
    // seed.
    const auto add = [&](std::string name, std::size_t size, std::uint8_t type) {
        world.files.push_back({std::move(name), "BIN", type, 0, random_bytes(generator, size)});
    };
    add("ONE", 3000, 0);
    add("TWO", 700, 1);
    add("DATA1", 30000, 2);
    add("DATA2", 100, 3);
    add("EMPTY", 0, 0);
    // Indices 2..4 are DATA1, DATA2 and EMPTY; ONE and TWO keep BIN and are the boot files of the
    // two applications (indices 0 and 1).
    world.files[2].extension = world.files[3].extension = world.files[4].extension = "DAT";
    world.applications = {{"SOAK APPLICATION ONE", 0}, {"SOAK APPLICATION TWO", 1}};

    // Drawn after the files from the same generator, so the records' bytes also follow from the
    // seed.
    world.short_record = {7, {random_bytes(generator, 300)}};
    world.long_record = {9, {random_bytes(generator, 512), random_bytes(generator, 100)}};

    for (const UnitFile& file : world.files) {
        const auto bytes = disk_file(file.data, static_cast<std::uint32_t>(file.data.size()),
                                     file.type, file.mode);
        tools::write_file_atomically(world.system_dir() / file.host_name(), bytes);
        // The listed size is the whole host file, header included: header::size + 3000 for ONE,
        // header::size alone for EMPTY.
        world.catalogue.emplace_back(listed_name(file.name, file.extension),
                                     static_cast<std::uint32_t>(bytes.size()));
    }
    const Bytes nr3 = nr3_dat(world);
    tools::write_file_atomically(world.system_dir() / nr3::file_name, nr3);
    world.catalogue.emplace_back(listed_name(nr3::name, nr3::extension),
                                 static_cast<std::uint32_t>(nr3.size()));
    // Written as quorvel-disk writes one, from the records' bytes alone.
    const Bytes records = tools::build_record_file(
        {record_input(world.short_record), record_input(world.long_record)});
    tools::write_file_atomically(world.system_dir() / (world.record_file_name + ".DAT"), records);
    world.catalogue.emplace_back(listed_name(world.record_file_name, "DAT"),
                                 static_cast<std::uint32_t>(records.size()));
    return world;
}

Bytes record_delivery(const Record& record, std::uint32_t offset, std::uint16_t requested_length) {
    Bytes delivered;
    // skip is the part of offset not yet used up by earlier blocks; once a block starts
    // delivering, it is delivered to its end.
    std::uint32_t skip = offset;
    for (std::size_t i = 0; i < record.blocks.size(); ++i) {
        const Bytes& block = record.blocks[i];
        const auto size = static_cast<std::uint32_t>(block.size());
        if (skip < size) {
            delivered.insert(delivered.end(), block.begin() + skip, block.end());
        }
        // Stops only after a whole block, so more than requested_length can come back: long_record
        // (512 + 100 bytes) at offset 10 for 200 bytes gives 502 bytes, all from the first block.
        if (delivered.size() >= requested_length) {
            break;
        }
        // Uses up this block's share of the offset: offset 600 on long_record skips the first
        // block, leaves 88, and delivers the last 12 bytes of the second; an offset past every
        // block gives an empty result.
        skip = skip > size ? skip - size : 0;
    }
    return delivered;
}

}  // namespace quorvel::soak
