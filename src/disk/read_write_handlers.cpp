#include "disk/read_write_handlers.hpp"

#include <array>
#include <vector>

#include "disk/disk_file_header.hpp"
#include "host/whole_write.hpp"
#include "protocol/byte_order.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/reply_layout.hpp"

namespace quorvel {

namespace {

struct Transfer {
    std::uint16_t count;  // bytes to read or to write
    std::uint8_t number;  // logical file number
    std::uint32_t offset;
};

Transfer read_transfer(StationMailbox& mailbox) {
    return {mailbox.read_be16(transfer_request::count),
            mailbox.read_byte(transfer_request::file_number),
            mailbox.read_be24(transfer_request::file_offset)};
}

// A write the host refused: noted for the operator, and the station's error code.
ErrorCode refused(Request& request, const LogicalFile& slot) {
    request.failed_writes.push_back({slot.name, slot.file->write_failure()});
    return ErrorCode::not_found;
}

// What ecrfi does with the bytes; the reply's error code. A refused write leaves the file's
// length, its header and the slot's data length as they were.
ErrorCode write_data(LogicalFile& slot, Request& request, const Transfer& transfer) {
    // A file opened by ouvfl takes no byte: the station holds no number open for writing.
    if (!slot.writable) {
        return ErrorCode::not_open;
    }
    // An end position past 24 bits could not be recorded in the header.
    const std::uint64_t end = std::uint64_t{header::size} + transfer.offset + transfer.count;
    if (end > header::max_end_position) {
        return ErrorCode::too_long;
    }
    std::vector<std::uint8_t> bytes(transfer.count);
    request.mailbox.read_data(0, bytes);
    const auto length = slot.file->size();
    if (!write_whole(*slot.file, std::uint64_t{header::size} + transfer.offset, bytes)) {
        // Disk full, file size limit or any other refusal: the header and the data length stay.
        return refused(request, slot);
    }
    // The file's own end position may have moved on through another slot open on the same file:
    // it is read again and only ever raised, so no acknowledged byte falls behind the end. The
    // header is updated before the reply, so an acknowledged growth is on record.
    if (end > read_end_position(*slot.file) &&
        !write_end_position(*slot.file, static_cast<std::uint32_t>(end))) {
        const ErrorCode error = refused(request, slot);
        restore_length(*slot.file, length);  // no byte past the end the header records
        return error;
    }
    if (static_cast<std::int64_t>(end) > std::int64_t{slot.data_length} + header::size) {
        slot.data_length = static_cast<std::int32_t>(end - header::size);
    }
    return ErrorCode::none;
}

}  // namespace

void lirfi(Request& request, DiskState& disk) {
    StationMailbox& mailbox = request.mailbox;
    request.log.line(handler_indent, "lirfi = lire dans un fichier");
    mailbox.mark_served();
    const Transfer transfer = read_transfer(mailbox);

    ErrorCode error = ErrorCode::none;
    std::uint32_t returned = 0;
    LogicalFile* slot = disk.logical_files.open_file(transfer.number);
    if (slot == nullptr) {
        error = ErrorCode::not_open;
    } else if (transfer.count > transfer_request::max_read_count) {
        error = ErrorCode::too_long;
    } else if (std::int64_t{transfer.offset} >= slot->data_length) {
        error = ErrorCode::end_of_file;
    } else {
        const std::int64_t left = std::int64_t{slot->data_length} - transfer.offset;
        returned = left < transfer.count ? static_cast<std::uint32_t>(left) : transfer.count;
        if (returned < transfer.count) {
            error = ErrorCode::end_of_file;
        }
        // Bytes past the end of the host file count as 255; the data length alone bounds a read.
        std::vector<std::uint8_t> bytes(returned);
        slot->file->read_at_padded(std::uint64_t{header::size} + transfer.offset, bytes);
        if (!deliver_data(request, 0, bytes)) {
            error = data_refused;
            returned = 0;
        }
    }
    std::array<std::uint8_t, lirfi_reply::own_size> own{};
    write_be16(own, reply::own_index(lirfi_reply::returned), returned);
    mailbox.write_reply(error, own);
    request.log.linef(handler_indent, "offset %i, demandés %i, retournés %i",
                      static_cast<int>(transfer.offset), transfer.count,
                      static_cast<int>(returned));
    request.log.linef(handler_indent, "n° logique %i, erreur %i", transfer.number, to_byte(error));
}

void ecrfi(Request& request, DiskState& disk) {
    StationMailbox& mailbox = request.mailbox;
    request.log.line(handler_indent, "ecrfi = écrire dans un fichier");
    mailbox.mark_served();
    const Transfer transfer = read_transfer(mailbox);

    LogicalFile* slot = disk.logical_files.open_file(transfer.number);
    const ErrorCode error =
        slot == nullptr ? ErrorCode::not_open : write_data(*slot, request, transfer);
    mailbox.write_reply(error);
    request.log.linef(handler_indent, "offset %i, nombre d'octets %i",
                      static_cast<int>(transfer.offset), transfer.count);
    request.log.linef(handler_indent, "n° logique %i, erreur %i", transfer.number, to_byte(error));
}

}  // namespace quorvel
