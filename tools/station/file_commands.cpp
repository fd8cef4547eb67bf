// get and put: a whole disk file through a logical file number (ouvfl or crefi, then lirfi or
// ecrfi in blocks, then ferfi).
#include <algorithm>
#include <cstdio>

#include "host/host_path.hpp"
#include "lib/disk_file.hpp"
#include "lib/names.hpp"
#include "lib/tool_error.hpp"
#include "protocol/reply_layout.hpp"
#include "protocol/request_layout.hpp"
#include "station_commands.hpp"

namespace quorvel::tools {

namespace {

// Builds the request shared by lirfi and ecrfi: the task code, the 16-bit byte count in the
// mailbox count field, the one-byte logical file number and a three-byte big-endian file offset.
StationRequest transfer_request(std::uint8_t task_code, std::uint8_t number, std::uint32_t offset,
                                std::uint32_t count) {
    StationRequest request;
    request.application_task = task_code;
    request.length = 15;  // bytes 0..14: the offset ends at byte 14
    request.set_be16(mailbox::count, count);
    request.block[transfer_request::file_number] = number;
    request.set_be24(transfer_request::file_offset, offset);
    return request;
}

// Closes the logical file with ferfi and expects the short reply; a refused close throws like any
// other checked exchange.
void close_file(StationClient& client, std::uint8_t number) {
    StationRequest request;
    request.application_task = task::ferfi;
    request.length = 12;
    request.block[transfer_request::file_number] = number;
    exchange_checked(client, request, short_reply::count, "ferfi");
}

// Runs work on an open logical file and closes it afterwards, also when work fails.
template <typename Work>
void with_open_file(StationClient& client, std::uint8_t number, Work work) {
    // A ToolError from work closes the file first and is then rethrown; an exception of any other
    // type skips the close and leaves unchanged.
    try {
        work();
    } catch (const ToolError&) {
        try {
            close_file(client, number);
        } catch (const ToolError&) {
            // The first failure is the one to report.
        }
        // Rethrows the original ToolError with its exit status, so a failing ferfi during cleanup
        // never replaces it.
        throw;
    }
    // This close is outside the try, so a ferfi that fails after successful work still throws and
    // the command fails.
    close_file(client, number);
}

// Opens the file with ouvfl by its descriptor, takes the logical file number and the 24-bit data
// length from the reply, then reads the whole length in blocks and closes the file, even after a
// failed read.
Bytes get_file(StationClient& client, const DiskName& file) {
    StationRequest open;
    open.application_task = task::ouvfl;
    open.length = 23;
    open.set_bytes(descriptor::unit, file.descriptor());
    const StationReply opened =
        exchange_checked(client, open, open_reply::count, "ouvfl " + file.text());
    const auto number = static_cast<std::uint8_t>(opened.byte(open_reply::file_number));
    const std::uint32_t length = opened.be24(open_reply::data_length);

    Bytes data;
    with_open_file(client, number, [&] {
        for (std::uint32_t offset = 0; offset < length;) {
            // The last request asks only for the rest: with a length of 1300 and a maximum of 512,
            // the requests read 512, 512 and 276 bytes at offsets 0, 512 and 1024.
            const std::uint32_t count = std::min(transfer_request::max_read_count, length - offset);
            const StationReply reply = exchange_checked(
                client, transfer_request(task::lirfi, number, offset, count), lirfi_reply::count,
                "lirfi " + file.text() + " at " + std::to_string(offset));
            const std::uint32_t returned = reply.be16(lirfi_reply::returned);
            // A short read, whether fewer bytes are announced or fewer are in the data area,
            // aborts the whole transfer instead of looping on the same offset or appending missing
            // bytes.
            if (returned != count || reply.data().size() < count) {
                throw failure("lirfi " + file.text() + ": " + std::to_string(returned) +
                              " bytes returned, " + std::to_string(count) + " asked for");
            }
            // Only count bytes are copied, even when the data area holds more.
            data.insert(data.end(), reply.data().begin(), reply.data().begin() + count);
            offset += count;
        }
    });
    return data;
}

// Creates the file with crefi, its type and mode bytes, and the descriptor, then writes the data
// in blocks with ecrfi at increasing offsets and closes it with ferfi.
void put_file(StationClient& client, const DiskName& file, std::span<const std::uint8_t> data,
              std::uint8_t type, std::uint8_t mode) {
    StationRequest create;
    create.application_task = task::crefi;
    create.length = 25;
    create.set_bytes(descriptor::unit, file.descriptor());
    create.block[crefi_request::type] = type;
    create.block[crefi_request::mode] = mode;
    const StationReply created =
        exchange_checked(client, create, open_reply::count, "crefi " + file.text());
    const auto number = static_cast<std::uint8_t>(created.byte(open_reply::file_number));

    with_open_file(client, number, [&] {
        // With empty data the loop never runs, so crefi and ferfi alone leave an empty file.
        for (std::size_t offset = 0; offset < data.size();) {
            const auto count = static_cast<std::uint32_t>(
                std::min<std::size_t>(transfer_request::max_read_count, data.size() - offset));
            StationRequest write =
                transfer_request(task::ecrfi, number, static_cast<std::uint32_t>(offset), count);
            write.data.assign(data.begin() + static_cast<std::ptrdiff_t>(offset),
                              data.begin() + static_cast<std::ptrdiff_t>(offset + count));
            exchange_checked(client, write, short_reply::count,
                             "ecrfi " + file.text() + " at " + std::to_string(offset));
            offset += count;
        }
    });
}

}  // namespace

// Both callbacks capture options by reference, so the StationOptions must outlive the parsing and
// running of app.
void register_file_commands(CLI::App& app, const StationOptions& options) {
    {
        auto* command = app.add_subcommand(
            "get", "Copy a disk file's data to the host (ouvfl, lirfi in blocks, ferfi)");
        // The option values live in shared pointers because the callback runs after this function
        // returns; CLI11 writes through the references bound here, and the lambda keeps the
        // storage alive.
        auto name = std::make_shared<std::string>();
        auto output = std::make_shared<std::string>();
        command->add_option("FILE", *name, "disk file, A:NAME.EXT or B:NAME.EXT")->required();
        command->add_option("-o,--output", *output, "write the data to FILE (default: stdout)");
        command->callback([&options, name, output] {
            const DiskName file = parse_disk_name(*name);
            StationClient client = options.client();
            const Bytes data = get_file(client, file);
            write_output(*output, data);
            // The summary goes to stdout only when the data went to a file, so data on stdout
            // stays unmixed.
            if (!is_standard_output(*output)) {
                std::printf("%s: %zu bytes written to %s\n", file.text().c_str(), data.size(),
                            output->c_str());
            }
        });
    }
    {
        auto* command = app.add_subcommand(
            "put", "Copy a host file to a disk file (crefi, ecrfi in blocks, ferfi)");
        auto input = std::make_shared<std::string>();
        auto name = std::make_shared<std::string>();
        // Type and mode are parsed as int so that the Range check rejects values above 255 before
        // they are narrowed to one byte.
        auto type = std::make_shared<int>(0);
        auto mode = std::make_shared<int>(0);
        command->add_option("HOSTFILE", *input, "host file to copy; - for standard input")
            ->required();
        command->add_option("FILE", *name, "disk file to create, A:NAME.EXT or B:NAME.EXT")
            ->required();
        command->add_option("--type", *type, "file type byte, 0..255 (5 = record file)")
            ->check(CLI::Range(0, 255));
        command->add_option("--mode", *mode, "file mode byte, 0..255")->check(CLI::Range(0, 255));
        command->callback([&options, input, name, type, mode] {
            const DiskName file = parse_disk_name(*name);
            // The host file is read and size-checked before any connection to the server is made.
            const Bytes data =
                read_file_within(host_path(*input), max_data_length, "the most a disk file holds");
            StationClient client = options.client();
            put_file(client, file, data, static_cast<std::uint8_t>(*type),
                     static_cast<std::uint8_t>(*mode));
            std::printf("%s: %zu bytes written to %s\n", input->c_str(), data.size(),
                        file.text().c_str());
        });
    }
}

}  // namespace quorvel::tools
