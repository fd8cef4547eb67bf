/*
 * Serves chaenr by reading a record file whole into a zero-filled work image, finding the record's
 * first block in its directory and following the chain table to gather the record's bytes. Those
 * bytes go to the mailbox data area, and their count goes in the reply. The header comes through
 * the DiskState header buffer, and the host file is closed before the walk, so the directory and
 * chain are read from memory. supenr decodes and logs the descriptor, marks the request served and
 * answers success without touching any file.
 */
#include "disk/record_files.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "disk/file_descriptor.hpp"
#include "disk/open_disk_file.hpp"
#include "protocol/byte_order.hpp"
#include "protocol/reply_layout.hpp"

namespace quorvel {

namespace {

using WorkImage = std::span<const std::uint8_t, record_file::work_image_size>;

// The first block of the first directory entry holding the record number.
std::optional<std::uint16_t> find_record(WorkImage image, std::uint16_t record_number) {
    // Entries are scanned in order, so when a record number appears twice, the first entry holding
    // it wins; an entry's first block follows its record number two bytes on.
    for (std::uint32_t i = 0; i < record_file::directory_entries; ++i) {
        const std::uint32_t at = record_file::directory + i * record_file::directory_entry_size;
        if (read_le16(image, at) == record_number) {
            return read_le16(image, at + 2);
        }
    }
    // No entry matched: chaenr answers no_record with nothing delivered.
    return std::nullopt;
}

// Follows the record's chain from its first block, skipping offset bytes, and collects the
// bytes it delivers. Only whole blocks are delivered: the block that reaches the requested
// length goes out entire. A block whose bytes would lie past the work image ends the walk as
// if it were the last one, keeping what was delivered before it.
std::vector<std::uint8_t> walk_chain(WorkImage image, std::uint16_t first_block,
                                     std::uint32_t offset, std::uint16_t requested_length,
                                     EventLog& log) {
    std::vector<std::uint8_t> delivered;
    std::uint32_t block = first_block;
    std::uint32_t skip = offset;
    // max_blocks_walked bounds the walk, so a chain that loops back on itself still ends, keeping
    // what it delivered.
    for (int visited = 0; visited < record_file::max_blocks_walked; ++visited) {
        // Chain entries of blocks up to 65,535 all lie within the image (offset < 132,096).
        const std::uint32_t chain_entry = record_file::chain_table + 2 * block;
        const std::uint16_t next = read_le16(image, chain_entry);
        // An entry at or above last_block_flag marks the record's last block and carries that
        // block's byte count: an entry of 0x8000 + 300 gives a last block of 300 bytes.
        const bool last = next >= record_file::last_block_flag;
        const std::uint32_t size =
            last ? (next & record_file::last_block_size_mask) : record_file::block_size;
        log.linef(handler_indent, "bloc %i, position %i, taille %i", static_cast<int>(block),
                  static_cast<int>(chain_entry), static_cast<int>(size));
        // A block lying wholly inside the offset delivers nothing. Example: an offset of 700 over
        // full 512-byte blocks skips the first block, leaving skip at 188, and takes bytes
        // 188..511 of the second.
        if (skip < size) {
            const std::uint32_t start = block * record_file::block_size;
            if (start + size > record_file::work_image_size) {
                break;
            }
            delivered.insert(delivered.end(), image.begin() + start + skip,
                             image.begin() + start + size);
        }
        // Only whole blocks are delivered: from offset 0 over full blocks, a request for 600 bytes
        // stops after the second block and delivers 1024 bytes, more than asked.
        if (last || delivered.size() >= requested_length) {
            break;
        }
        block = next;
        skip = skip > size ? skip - size : 0;
    }
    return delivered;
}

}  // namespace

void chaenr(Request& request, DiskState& disk) {
    StationMailbox& mailbox = request.mailbox;
    request.log.line(handler_indent, "chaenr = charger un enregistrement");
    const FileDescriptor file =
        decode_file_descriptor(read_descriptor_field(mailbox), request.config);
    request.log.line(handler_indent, file.descriptor_line);
    mailbox.mark_served();

    const std::uint16_t requested_length = mailbox.read_be16(chaenr_request::requested_length);
    const std::uint16_t record_number = mailbox.read_be16(chaenr_request::record_number);
    const std::uint32_t offset = mailbox.read_be24(chaenr_request::offset);

    ErrorCode error = ErrorCode::none;
    std::vector<std::uint8_t> delivered;
    std::optional<HostFile> host_file;
    // Unit, open and record type are checked in that order; the first that fails sets the error,
    // and nothing is delivered.
    if (!file.valid_unit()) {
        error = ErrorCode::unit;
    } else if (host_file =
                   open_existing_disk_file(file, HostFile::Mode::read, request.failed_opens);
               !host_file) {
        error = ErrorCode::not_found;
    } else {
        HeaderBuffer& header = disk.header_buffer;
        header.read_from(*host_file);
        if (header.type() != header::record_file_type) {
            error = ErrorCode::not_record_file;
        } else {
            // The whole file in one read; bytes it does not supply stay zero.
            const std::uint32_t image_size =
                std::min(header.end_position(), record_file::work_image_size);
            std::vector<std::uint8_t> image(record_file::work_image_size, 0);
            host_file->read_at(0, std::span(image.data(), image_size));
            host_file->close();
            request.log.linef(handler_indent, "taille du fichier = %i octets",
                              static_cast<int>(image_size));
            const WorkImage work_image(image.data(), record_file::work_image_size);
            if (const auto first_block = find_record(work_image, record_number)) {
                request.log.linef(handler_indent,
                                  "enregistrement demandé %i, offset %i, longueur %i",
                                  record_number, static_cast<int>(offset), requested_length);
                delivered =
                    walk_chain(work_image, *first_block, offset, requested_length, request.log);
            } else {
                error = ErrorCode::no_record;
            }
        }
    }

    // An empty delivery writes nothing to the mailbox; a refused one becomes data_refused with
    // length 0, so the reply never counts bytes the mailbox lacks.
    if (!delivered.empty() && !deliver_data(request, 0, delivered)) {
        error = data_refused;
        delivered.clear();
    }
    const auto length = static_cast<std::uint32_t>(delivered.size());
    std::array<std::uint8_t, chaenr_reply::own_size> own{};
    write_be16(own, reply::own_index(chaenr_reply::length), length);
    own[reply::own_index(chaenr_reply::filler)] = chaenr_reply::filler_value;
    // The record number is echoed as asked, even with an error.
    write_be16(own, reply::own_index(chaenr_reply::record_number), record_number);
    mailbox.write_reply(error, own);
    request.log.linef(handler_indent, "longueur retournée %i, erreur %i", static_cast<int>(length),
                      to_byte(error));
}

// No record is removed: any descriptor is answered with success once it is logged.
void supenr(Request& request, DiskState&) {
    request.log.line(handler_indent, "supenr = supprimer un enregistrement");
    const FileDescriptor file =
        decode_file_descriptor(read_descriptor_field(request.mailbox), request.config);
    request.log.line(handler_indent, file.descriptor_line);
    request.mailbox.mark_served();
    request.mailbox.write_reply(ErrorCode::none);
}

}  // namespace quorvel
