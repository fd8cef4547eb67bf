// cat: the catalogue of a unit through catp, then cats until the listing ends.
#include <algorithm>
#include <cstdio>

#include "lib/names.hpp"
#include "lib/tool_error.hpp"
#include "protocol/byte_order.hpp"
#include "protocol/error_code.hpp"
#include "protocol/reply_layout.hpp"
#include "protocol/request_layout.hpp"
#include "station_commands.hpp"
#include "text/station_text.hpp"

namespace quorvel::tools {

namespace {

// One catalogue entry: name (8), extension (3), size (24-bit), day, month, year - 1900.
void print_entry(std::span<const std::uint8_t> entry) {
    // The name is the first base_size bytes of the entry and the extension runs from there up to
    // name_size.
    const auto extension_at = static_cast<std::ptrdiff_t>(catalogue::base_size);
    const auto name_end = static_cast<std::ptrdiff_t>(catalogue::name_size);
    std::string name(entry.begin(), entry.begin() + extension_at);
    std::string extension(entry.begin() + extension_at, entry.begin() + name_end);
    // Trailing spaces are cut; an all-space field becomes empty because npos + 1 wraps to 0, and
    // an empty extension drops the full stop.
    name.erase(name.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    // The server's bytes, shown as its EventLog shows them: a name never drives the terminal.
    const std::string shown = station_text(extension.empty() ? name : name + "." + extension);
    const unsigned size = read_be24(entry, catalogue::entry_file_size);
    // Padded to 12 characters, not bytes: "ÉLÉMENTS.TXT" lines up with "DEMO.BIN".
    const auto characters =
        static_cast<std::size_t>(std::count_if(shown.begin(), shown.end(), [](char c) {
            // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), one per
            // character.
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    // Names of 12 characters or more get no padding and push the size column right.
    const std::string padded = shown + std::string(characters < 12 ? 12 - characters : 0, ' ');
    // The year byte is added to 1900, so 124 prints as 2024.
    std::printf("%s %8u  %02u/%02u/%04u\n", padded.c_str(), size,
                unsigned{entry[catalogue::entry_day]}, unsigned{entry[catalogue::entry_month]},
                1900u + entry[catalogue::entry_year]);
}

}  // namespace

void register_catalogue_commands(CLI::App& app, const StationOptions& options) {
    auto* command = app.add_subcommand(
        "cat", "List the files of a unit (catp, then cats to the end): name, size, date");
    auto unit = std::make_shared<std::string>();
    auto filter = std::make_shared<std::string>();
    // 4080 bytes hold 240 entries of 17 bytes.
    auto buffer = std::make_shared<int>(4080);
    command->add_option("UNIT", *unit, "A: or B:")->required();
    command->add_option("FILTER", *filter,
                        "NAME.EXT with * and ?, turned into upper case as a station sends it; "
                        "without a full stop any extension; default: every file");
    command->add_option("--buffer", *buffer, "catalogue buffer size in bytes (17 per entry)")
        ->check(CLI::Range(0, 65535));
    command->callback([&options, unit, filter, buffer] {
        StationRequest request;
        request.application_task = task::catp;
        request.length = 23;
        request.set_be16(mailbox::count, static_cast<std::uint32_t>(*buffer));
        request.block[catalogue::unit] = parse_unit(*unit);
        const auto filter_bytes = catalogue_filter(*filter);
        std::copy(filter_bytes.begin(), filter_bytes.end(),
                  request.block.begin() + catalogue::filter);

        StationClient client = options.client();
        std::size_t listed = 0;
        for (;;) {
            // The first exchange is catp; after each block that ends with status none, the same
            // request goes again as cats, with unit, filter and buffer unchanged.
            const char* name = request.application_task == task::catp ? "catp" : "cats";
            const StationReply reply = exchange(client, request);
            expect_reply(reply, catalogue_reply::count, name);
            const auto status = static_cast<ErrorCode>(reply.error());
            // Only none and end_of_catalogue carry entries: none means more follow,
            // end_of_catalogue that this block is the last.
            const bool has_entries =
                status == ErrorCode::none || status == ErrorCode::end_of_catalogue;
            // not_found after at least one listed entry ends the listing without error; before any
            // entry, like every other status without entries, it is passed to expect_success.
            if (!has_entries && !(status == ErrorCode::not_found && listed > 0)) {
                expect_success(reply, name);
            }
            if (has_entries) {
                const std::size_t count = reply.be16(catalogue_reply::entry_count);
                // A block that announces entries but holds none is treated as a failure rather
                // than printed as empty.
                if (count == 0) {
                    throw failure(std::string(name) + ": a block without entries");
                }
                // The announced count is checked against the bytes delivered before slicing, so
                // subspan stays within the data.
                if (reply.data().size() < count * catalogue::entry_size) {
                    throw failure(std::string(name) + ": " + std::to_string(count) +
                                  " entries announced, fewer delivered");
                }
                for (std::size_t i = 0; i < count; ++i) {
                    print_entry(
                        reply.data().subspan(i * catalogue::entry_size, catalogue::entry_size));
                }
                listed += count;
            }
            // Any status but none ends the loop: end_of_catalogue after its entries are printed,
            // and not_found once entries have been listed.
            if (status != ErrorCode::none) {
                break;
            }
            request.application_task = task::cats;
        }
    });
}

}  // namespace quorvel::tools
