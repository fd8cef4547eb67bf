// raw: any request, given in hex, and the reply bytes as the server left them.
#include <cctype>
#include <cstdio>

#include "lib/tool_error.hpp"
#include "station_commands.hpp"

namespace quorvel::tools {

namespace {

// Hex digits, spaces, commas and colons between bytes allowed: "09 20", "0920", "09:20".
Bytes parse_hex(const std::string& text, const char* what) {
    // Digits pair up as high then low nibble, and separators are skipped anywhere, even inside a
    // byte: "09:2A" gives 0x09 0x2A, and "0 9" gives 0x09. An empty text gives no bytes.
    Bytes bytes;
    int high = -1;
    for (const char c : text) {
        if (c == ' ' || c == ',' || c == ':' || c == '\t') {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            throw bad_usage(std::string(what) + ": '" + c + "' is no hex digit");
        }
        // Decimal digits give 0..9, and letters, lowered first, give 10..15, so 'A' and 'a' both
        // give 10.
        const int value = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    // A nibble still waiting at the end means an odd digit count, such as "092".
    if (high >= 0) {
        throw bad_usage(std::string(what) + ": odd number of hex digits");
    }
    return bytes;
}

// Prints the label, then each byte as a space and two lower-case hex digits, such as "reply: 00
// 86".
void print_hex(const char* label, std::span<const std::uint8_t> bytes) {
    std::printf("%s", label);
    for (const std::uint8_t byte : bytes) {
        std::printf(" %02x", unsigned{byte});
    }
    std::printf("\n");
}

}  // namespace

void register_raw_command(CLI::App& app, const StationOptions& options) {
    auto* command = app.add_subcommand(
        "raw",
        "Post any request (bytes from 0, in hex; byte 0 is written last) and show the "
        "reply bytes");
    auto request_hex = std::make_shared<std::string>();
    auto data_hex = std::make_shared<std::string>();
    auto output = std::make_shared<std::string>();
    command->add_option("HEX", *request_hex, "request bytes from byte 0, e.g. \"04 00 09 31\"")
        ->required();
    command->add_option("--data", *data_hex, "bytes to write from byte 128, in hex");
    command->add_option("-o,--output", *output, "write the data area (byte 128 on) to FILE");
    command->callback([&options, request_hex, data_hex, output] {
        const Bytes request = parse_hex(*request_hex, "HEX");
        // The request block runs from byte 0 up to the start of the data area; longer input must
        // go through --data.
        if (request.size() > mailbox::data) {
            throw bad_usage("HEX: a request block has at most 128 bytes; use --data beyond");
        }
        // Byte 0 must be non-zero, since the usage text has it as the byte written last to post
        // the request.
        if (request.empty() || request[0] == 0) {
            throw bad_usage("HEX: byte 0 must be non-zero to post a request");
        }
        const Bytes data = parse_hex(*data_hex, "--data");
        StationClient client = options.client();
        const StationReply reply = exchange_raw(client, request, data);
        if (!reply.has_reply()) {
            std::printf("served, no reply\n");
        } else {
            // Shows the byte at mailbox::reply and the count bytes after it. The end is clamped to
            // the mailbox size, so a large count cannot read past it.
            const std::size_t end =
                std::min<std::size_t>(reply.mailbox.size(), mailbox::reply + 1 + reply.count());
            print_hex("reply:",
                      std::span(reply.mailbox).subspan(mailbox::reply, end - mailbox::reply));
        }
        std::printf("data: %zu bytes\n", reply.data().size());
        // The data is written before the error check below, so it is saved even when the reply
        // reports an error.
        if (!output->empty()) {
            write_output(*output, reply.data());
        }
        if (reply.has_reply() && reply.error() != 0) {
            throw failure("reply: " + error_text(reply.error()));
        }
    });
}

}  // namespace quorvel::tools
