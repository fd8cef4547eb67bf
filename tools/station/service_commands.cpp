// print (imprim), date, sysinf and clear: the services that need no disk file.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>

#include "lib/tool_error.hpp"
#include "protocol/reply_layout.hpp"
#include "station_commands.hpp"

namespace quorvel::tools {

namespace {

constexpr std::size_t max_print = 0xFFFF;  // imprim's character count has 16 bits

// The minimal four-byte request of date, sysinf and clear; imprim builds on it and sends its
// characters in the data area.
StationRequest simple_request(std::uint8_t task_code) {
    StationRequest request;
    request.application_task = task_code;
    request.length = 4;
    return request;
}

Bytes read_standard_input() {
    // Reads standard input to its end into one buffer, bytes unchanged, line ends included.
    std::cin >> std::noskipws;
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    return Bytes(text.begin(), text.end());
}

}  // namespace

void register_service_commands(CLI::App& app, const StationOptions& options) {
    {
        auto* command = app.add_subcommand(
            "print",
            "Print on the central printer (imprim): TEXT and a line end, or standard input");
        command->footer(
            "Without TEXT (or with -), standard input is printed unchanged up to its end (Ctrl-D "
            "at a terminal). Every byte goes as it is: a character outside ASCII is sent as its "
            "bytes (UTF-8 \"\xC3\xA9\" is two) and lands unchanged in the server's "
            "quorvelprinter.txt.");
        // "-" is the default so that omitting TEXT prints standard input.
        auto text = std::make_shared<std::string>("-");
        auto no_newline = std::make_shared<bool>(false);
        command->add_option("TEXT", *text, "text to print; - or nothing: standard input");
        command->add_flag("-n,--no-newline", *no_newline, "do not add a line end after TEXT");
        command->callback([&options, text, no_newline] {
            Bytes characters;
            if (*text == "-") {
                // The hint goes to stderr and only at a terminal, so piped input is read without a
                // message.
                if (::isatty(STDIN_FILENO)) {
                    std::fprintf(stderr,
                                 "quorvel-station: printing standard input; end it "
                                 "with Ctrl-D on a line of its own\n");
                }
                characters = read_standard_input();
            } else {
                characters.assign(text->begin(), text->end());
                // -n applies only to TEXT; standard input is always sent exactly as read.
                if (!*no_newline) {
                    characters.push_back('\n');
                }
            }
            StationClient client = options.client();
            std::size_t sent = 0;
            // One request per 65,535 characters; an empty text still sends one (count 0).
            do {
                // 70,000 characters go as 65,535 and then 4,465; empty input still makes one
                // request, with count 0.
                const std::size_t count = std::min(max_print, characters.size() - sent);
                StationRequest request = simple_request(task::imprim);
                // The data area starts with the 16-bit count, high byte first, followed by that
                // many characters.
                request.data = {static_cast<std::uint8_t>(count >> 8),
                                static_cast<std::uint8_t>(count)};
                request.data.insert(request.data.end(),
                                    characters.begin() + static_cast<std::ptrdiff_t>(sent),
                                    characters.begin() + static_cast<std::ptrdiff_t>(sent + count));
                exchange_checked(client, request, short_reply::count, "imprim");
                sent += count;
            } while (sent < characters.size());
        });
    }
    {
        auto* command = app.add_subcommand("date", "Show the server's date and time");
        command->callback([&options] {
            StationClient client = options.client();
            const StationReply reply =
                exchange_checked(client, simple_request(task::date), date_reply::count, "date");
            std::printf(
                "%02u/%02u/%04u %02u:%02u:%02u\n", unsigned{reply.byte(date_reply::day)},
                unsigned{reply.byte(date_reply::month)}, 1900u + reply.byte(date_reply::year),
                unsigned{reply.byte(date_reply::hour)}, unsigned{reply.byte(date_reply::minute)},
                unsigned{reply.byte(date_reply::second)});
        });
    }
    {
        auto* command = app.add_subcommand("sysinf", "Show the six system characteristic bytes");
        command->callback([&options] {
            StationClient client = options.client();
            const StationReply reply = exchange_checked(client, simple_request(task::sysinf),
                                                        sysinf_reply::count, "sysinf");
            // Prints own_size bytes from the characteristics offset as decimals separated by
            // single spaces.
            for (std::uint32_t i = 0; i < sysinf_reply::own_size; ++i) {
                std::printf(i == 0 ? "%u" : " %u",
                            unsigned{reply.byte(sysinf_reply::characteristics + i)});
            }
            std::printf("\n");
        });
    }
    {
        auto* command = app.add_subcommand(
            "clear", "Clear the station's descriptor at the server (acknowledged only)");
        command->callback([&options] {
            StationClient client = options.client();
            // The reply carries no data, so only its size and error byte are checked.
            exchange_checked(client, simple_request(task::clear), short_reply::count, "clear");
        });
    }
}

}  // namespace quorvel::tools
