// record: one record of a record file through chaenr.
#include <algorithm>
#include <cstdio>

#include "lib/names.hpp"
#include "lib/record_file.hpp"
#include "lib/tool_error.hpp"
#include "protocol/reply_layout.hpp"
#include "protocol/request_layout.hpp"
#include "station_commands.hpp"

namespace quorvel::tools {

namespace {

constexpr std::uint32_t max_request = 0xFFFF;
constexpr std::uint32_t max_offset = 0xFFFFFF;

// The bytes one chaenr delivers (the mailbox from byte 128 on: the reply's count has 16 bits
// only and a request may deliver up to 511 bytes more than asked).
Bytes load_part(StationClient& client, const DiskName& file, std::uint16_t number,
                std::uint32_t offset, std::uint32_t length) {
    StationRequest request;
    request.application_task = task::chaenr;
    request.length = chaenr_request::length;
    request.set_be16(mailbox::count, length);
    request.set_bytes(descriptor::unit, file.descriptor());
    request.set_be16(chaenr_request::record_number, number);
    request.set_be24(chaenr_request::offset, offset);
    const StationReply reply =
        exchange_checked(client, request, chaenr_reply::count,
                         "chaenr " + file.text() + " record " + std::to_string(number));
    return Bytes(reply.data().begin(), reply.data().end());
}

}  // namespace

void register_record_commands(CLI::App& app, const StationOptions& options) {
    auto* command = app.add_subcommand("record", "Load one record of a record file (chaenr)");
    auto name = std::make_shared<std::string>();
    auto number = std::make_shared<int>(0);
    auto offset = std::make_shared<long>(0);
    auto length = std::make_shared<long>(0);
    auto output = std::make_shared<std::string>();
    command->add_option("FILE", *name, "record file, A:NAME.EXT or B:NAME.EXT")->required();
    command->add_option("NUMBER", *number, "record number, 0..65535")
        ->required()
        ->check(CLI::Range(0, 65535));
    command->add_option("--offset", *offset, "record bytes to skip")
        ->check(CLI::Range(0L, long{max_offset}));
    auto* length_option =
        command->add_option("--length", *length, "bytes wanted, 1..65535 (default: the whole rest)")
            ->check(CLI::Range(1L, long{max_request}));
    command->add_option("-o,--output", *output, "write the record to FILE (default: stdout)");
    command->callback([&options, name, number, offset, length, length_option, output] {
        const DiskName file = parse_disk_name(*name);
        const auto record = static_cast<std::uint16_t>(*number);
        StationClient client = options.client();
        Bytes data;
        if (length_option->count() > 0) {
            // The server completes the block that reaches the length asked for; keep the length.
            data = load_part(client, file, record, static_cast<std::uint32_t>(*offset),
                             static_cast<std::uint32_t>(*length));
            data.resize(std::min<std::size_t>(data.size(), static_cast<std::size_t>(*length)));
        } else {
            // The whole rest of the record, 65,535 bytes a request; a record never exceeds
            // the 262,144 bytes of a record file.
            auto position = static_cast<std::uint32_t>(*offset);
            for (;;) {
                const Bytes part = load_part(client, file, record, position, max_request);
                data.insert(data.end(), part.begin(), part.end());
                position += static_cast<std::uint32_t>(part.size());
                if (part.size() < max_request || data.size() >= record_layout::max_file_size ||
                    position > max_offset) {
                    break;
                }
            }
        }
        write_output(*output, data);
        if (!output->empty() && *output != "-") {
            std::printf("%s record %u: %zu bytes written to %s\n", file.text().c_str(),
                        unsigned{record}, data.size(), output->c_str());
        }
    });
}

}  // namespace quorvel::tools
