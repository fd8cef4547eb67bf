/*
 * chbin decodes the file descriptor and load mode from the mailbox, marks the request served, then
 * opens the disk file and reads its header into the DiskState's header buffer. The header's data
 * length says how many bytes after the header go to the station's data area, copied in blocks
 * through deliver_data. Every path ends in one reply with all-zero own bytes and an error code:
 * unit, not_found, data_refused, or none.
 */
#include "disk/binary_load.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "disk/file_descriptor.hpp"
#include "disk/open_disk_file.hpp"
#include "protocol/reply_layout.hpp"

namespace quorvel {

namespace {

// 1 MiB: a 16 MB load takes 16 reads and 16 writes.
constexpr std::size_t copy_block = 1024 * 1024;

// Copies data_length bytes from file offset 128 into the data area, one block at a time;
// bytes the file lacks are sent as 255. False when the mailbox refused a block.
bool copy_data(const HostFile& file, Request& request, std::uint32_t data_length) {
    // The block is never larger than the data: a 300-byte load uses a 300-byte buffer in one pass,
    // and 2.5 MiB takes passes of 1 MiB, 1 MiB and 0.5 MiB.
    std::vector<std::uint8_t> block(std::min<std::size_t>(copy_block, data_length));
    for (std::uint32_t done = 0; done < data_length;) {
        const auto size = static_cast<std::size_t>(
            std::min<std::uint32_t>(data_length - done, static_cast<std::uint32_t>(block.size())));
        const std::span<std::uint8_t> chunk(block.data(), size);
        // The file offset skips the header and is widened to 64 bits, while the data area offset
        // is done itself.
        file.read_at_padded(header::size + std::uint64_t{done}, chunk);
        if (!deliver_data(request, done, chunk)) {
            // A refused block stops the copy at once, so later blocks are never read.
            return false;
        }
        done += static_cast<std::uint32_t>(size);
    }
    return true;
}

}  // namespace

void chbin(Request& request, DiskState& disk) {
    StationMailbox& mailbox = request.mailbox;
    request.log.line(handler_indent, "chbin = charger un fichier binaire");
    const FileDescriptor file =
        decode_file_descriptor(read_descriptor_field(mailbox), request.config);
    const std::uint8_t load_mode = mailbox.read_byte(chbin_request::load_mode);
    request.log.linef(handler_indent, "%s mode de chargement %i", file.descriptor_line.c_str(),
                      load_mode);
    // Marked before any check, so the unit and not_found paths below are marked too.
    mailbox.mark_served();

    ErrorCode error = ErrorCode::none;
    if (!file.valid_unit()) {
        error = ErrorCode::unit;
    } else if (auto host =
                   open_existing_disk_file(file, HostFile::Mode::read, request.failed_opens)) {
        HeaderBuffer& header = disk.header_buffer;
        header.read_from(*host);
        // A zero data length skips the copy and answers none with nothing delivered.
        if (header.data_length() > 0 &&
            !copy_data(*host, request, static_cast<std::uint32_t>(header.data_length()))) {
            error = data_refused;
        }
    } else {
        error = ErrorCode::not_found;
    }
    const std::array<std::uint8_t, chbin_reply::own_size> zeros{};
    mailbox.write_reply(error, zeros);
}

}  // namespace quorvel
