#include "disk/logical_file_handlers.hpp"

#include <array>
#include <cstdint>

#include "disk/file_descriptor.hpp"
#include "disk/open_disk_file.hpp"
#include "protocol/byte_order.hpp"
#include "protocol/reply_layout.hpp"

namespace quorvel {

namespace {

// The reply of ouvfl, ouvfe, crefi and resfi; length goes out as its low 24 bits.
void write_open_reply(StationMailbox& mailbox, ErrorCode error, std::uint8_t number,
                      std::uint8_t type, std::uint8_t mode, std::uint32_t length) {
    std::array<std::uint8_t, open_reply::own_size> own{};
    own[reply::own_index(open_reply::file_number)] = number;
    own[reply::own_index(open_reply::type)] = type;
    own[reply::own_index(open_reply::mode)] = mode;
    write_be24(own, reply::own_index(open_reply::data_length), length & 0xFFFFFF);
    mailbox.write_reply(error, own);
}

void log_result(Request& request, std::uint8_t number, std::int32_t data_length, ErrorCode error) {
    request.log.linef(handler_indent, "n° logique %i, longueur %i, erreur %i", number, data_length,
                      to_byte(error));
}

FileDescriptor decode_and_log(Request& request) {
    FileDescriptor file =
        decode_file_descriptor(read_descriptor_field(request.mailbox), request.config);
    request.log.line(handler_indent, file.descriptor_line);
    return file;
}

// What ouvfl, ouvfe and crefi do first: number 0's length to 0, the title and descriptor lines,
// the request marked as served.
FileDescriptor begin_open(Request& request, DiskState& disk, const char* title) {
    disk.logical_files.slot(0).data_length = 0;
    request.log.line(handler_indent, title);
    FileDescriptor file = decode_and_log(request);
    request.mailbox.mark_served();
    return file;
}

// The file as the station named it, for the operator.
std::string name_for_operator(const FileDescriptor& file) {
    return file.directory + file.name + (file.extension.empty() ? "" : "." + file.extension);
}

// The request found every number taken: the operator is told, once.
void tell_full_table(Request& request, LogicalFileTable& table) {
    if (auto line = table.full_table_line()) {
        request.status_lines.push_back(std::move(*line));
    }
}

// ouvfl and ouvfe differ only in their title and in how the host file is opened.
void open_existing(Request& request, DiskState& disk, const char* title, bool writable) {
    LogicalFileTable& table = disk.logical_files;
    const FileDescriptor file = begin_open(request, disk, title);

    ErrorCode error = ErrorCode::none;
    std::uint8_t number = 0;
    std::uint8_t nature = 0;
    std::uint8_t type = 0;
    std::uint8_t mode = 0;
    if (!file.valid_unit()) {
        error = ErrorCode::unit;
    } else if (const auto free = table.free_number(); !free) {
        error = ErrorCode::no_slot;
        tell_full_table(request, table);
    } else if (auto host = open_existing_disk_file(
                   file, writable ? HostFile::Mode::read_write : HostFile::Mode::read,
                   request.failed_opens)) {
        HeaderBuffer& header = disk.header_buffer;
        header.read_from(*host);
        number = *free;
        nature = header.nature();
        type = header.type();
        mode = header.mode();
        LogicalFile& slot = table.slot(number);
        slot.file = std::move(host);
        slot.data_length = header.data_length();
        slot.writable = writable;
        slot.name = name_for_operator(file);
        slot.station = request.station();
    } else {
        error = ErrorCode::not_found;
    }
    const std::int32_t data_length = table.slot(number).data_length;
    write_open_reply(request.mailbox, error, number, type, mode,
                     static_cast<std::uint32_t>(data_length));
    // Nature, type and mode are shown as signed bytes.
    request.log.linef(handler_indent, "fichier nature %i, type %i, mode %i",
                      static_cast<std::int8_t>(nature), static_cast<std::int8_t>(type),
                      static_cast<std::int8_t>(mode));
    log_result(request, number, data_length, error);
}

}  // namespace

void ouvfl(Request& request, DiskState& disk) {
    open_existing(request, disk, "ouvfl = ouvrir un fichier en lecture", false);
}

void ouvfe(Request& request, DiskState& disk) {
    open_existing(request, disk, "ouvfe = ouvrir un fichier en écriture", true);
}

void crefi(Request& request, DiskState& disk) {
    LogicalFileTable& table = disk.logical_files;
    const FileDescriptor file = begin_open(request, disk, "crefi = créer un fichier");
    StationMailbox& mailbox = request.mailbox;

    ErrorCode error = ErrorCode::none;
    std::uint8_t number = 0;
    std::uint8_t nature = 0;
    std::uint8_t type = 0;
    std::uint8_t mode = 0;
    if (!file.valid_unit()) {
        error = ErrorCode::unit;
    } else {
        nature = header::created_nature;
        type = mailbox.read_byte(crefi_request::type);
        mode = mailbox.read_byte(crefi_request::mode);
        // The HeaderBuffer holds the new header also when the command then fails.
        HeaderBuffer& header = disk.header_buffer;
        header.make_fresh(type, mode);
        if (const auto free = table.free_number(); !free) {
            error = ErrorCode::no_slot;
            tell_full_table(request, table);
        } else if (auto host = create_disk_file(file, header.bytes, request.failed_opens,
                                                request.failed_writes)) {
            number = *free;
            LogicalFile& slot = table.slot(number);
            slot.file = std::move(host);
            slot.data_length = 0;
            slot.writable = true;
            slot.name = name_for_operator(file);
            slot.station = request.station();
        } else {
            // Refused by the host, or the header could not be written: no slot is taken and no
            // file is left behind.
            error = ErrorCode::not_found;
        }
    }
    const std::int32_t data_length = table.slot(number).data_length;
    write_open_reply(mailbox, error, number, type, mode, static_cast<std::uint32_t>(data_length));
    request.log.linef(handler_indent, "fichier nature %i, type %i, mode %i", nature, type, mode);
    log_result(request, number, data_length, error);
}

void ferfi(Request& request, DiskState& disk) {
    request.log.line(handler_indent, "ferfi = fermer un fichier");
    request.mailbox.mark_served();
    const std::uint8_t number = request.mailbox.read_byte(transfer_request::file_number);
    request.log.linef(handler_indent, "n° logique %i", number);
    // Closing hands nothing more to the host: every write already reached it.
    if (LogicalFile* open = disk.logical_files.open_file(number)) {
        open->file.reset();
        open->writable = false;
    }
    request.mailbox.write_reply(ErrorCode::none);
}

void resfi(Request& request, DiskState& disk) {
    request.log.line(handler_indent, "resfi = réserver un fichier");
    decode_and_log(request);
    request.mailbox.mark_served();
    // Number 1, then the type, the mode and the end position of the HeaderBuffer.
    const HeaderBuffer& header = disk.header_buffer;
    write_open_reply(request.mailbox, ErrorCode::none, 1, header.type(), header.mode(),
                     header.end_position());
}

void relfi(Request& request, DiskState&) {
    request.log.line(handler_indent, "relfi = relâcher un fichier");
    request.mailbox.mark_served();
    request.mailbox.write_reply(ErrorCode::none);
}

void supfi(Request& request, DiskState&) {
    request.log.line(handler_indent, "supfi = supprimer un fichier");
    decode_and_log(request);
    request.mailbox.mark_served();
    request.mailbox.write_reply(ErrorCode::not_found);
}

}  // namespace quorvel
