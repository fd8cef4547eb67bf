// boot (dkboot), system, kodost and load (chbin): the commands that bring a program into the
// station. Each answers with chbin's reply, which carries no length: the data are the mailbox
// bytes from 128 to the end of the file, the client having emptied the mailbox before posting.
#include <cstdio>

#include "lib/names.hpp"
#include "lib/tool_error.hpp"
#include "protocol/reply_layout.hpp"
#include "protocol/request_layout.hpp"
#include "station_commands.hpp"

namespace quorvel::tools {

namespace {

// Writes the loaded data and, when they go to a file, a line naming what was loaded.
void deliver(const StationReply& reply, const std::string& output) {
    const auto data = reply.data();
    write_output(output, data);
    // The summary line is printed only when the data go to a file, so data written to standard
    // output carry nothing else.
    if (!is_standard_output(output)) {
        // dkboot and system leave the boot file's descriptor at bytes 11..22.
        const std::string loaded = descriptor_text(std::span(reply.mailbox).subspan(11, 12));
        std::printf("%s: %zu bytes written to %s\n", loaded.c_str(), data.size(), output.c_str());
    }
}

}  // namespace

// Every callback captures options by reference, so options must outlive the parse that runs them;
// option values sit in shared_ptrs because the callbacks run after this function has returned.
void register_boot_commands(CLI::App& app, const StationOptions& options) {
    {
        auto* command = app.add_subcommand(
            "boot",
            "Boot the application whose signature is given (dkboot) and write the loaded program");
        auto signature = std::make_shared<std::string>();
        auto output = std::make_shared<std::string>();
        command
            ->add_option("SIGNATURE", *signature,
                         "application signature: text (padded with spaces to 32 bytes) or "
                         "hex: followed by 64 hex digits")
            ->required();
        command->add_option("-o,--output", *output, "write the program to FILE (default: stdout)");
        command->callback([&options, signature, output] {
            // The text or hex form becomes the fixed 32-byte signature field the request carries.
            const Signature bytes = parse_signature(*signature);
            StationRequest request;
            // boot goes through the network task field, while system and load set the application
            // task field.
            request.network_task = task::network_boot;
            request.length = dkboot_request::length;
            request.set_bytes(dkboot_request::signature, bytes);
            StationClient client = options.client();
            const StationReply reply = exchange(client, request);
            // A reply without a reply area means dkboot found no matching application; the error
            // shows the signature as text.
            if (!reply.has_reply()) {
                throw failure("dkboot: no application with signature '" + signature_text(bytes) +
                              "' in NR3.DAT");
            }
            // Both checks come before deliver, so a failed boot writes nothing.
            expect_reply(reply, chbin_reply::count, "dkboot");
            expect_success(reply, "dkboot");
            deliver(reply, *output);
        });
    }
    {
        auto* command = app.add_subcommand(
            "system", "Return to the system level: load the station's application again");
        auto output = std::make_shared<std::string>();
        command->add_option("-o,--output", *output, "write the program to FILE (default: stdout)");
        command->callback([&options, output] {
            StationRequest request;
            request.application_task = task::system;
            request.length = 4;
            StationClient client = options.client();
            // exchange_checked does the reply and status checks that boot spells out, with
            // "system" naming the command in any failure.
            deliver(exchange_checked(client, request, chbin_reply::count, "system"), *output);
        });
    }
    {
        auto* command = app.add_subcommand(
            "kodost", "Send the disk-emulation call (the server only marks it as served)");
        command->callback([&options] {
            StationRequest request;
            request.network_task = task::network_disk_emulation;
            request.length = 4;
            StationClient client = options.client();
            // The reply is neither checked nor printed; the command succeeds once the exchange
            // returns.
            exchange(client, request);
        });
    }
    {
        auto* command = app.add_subcommand("load", "Load the whole data of a disk file (chbin)");
        auto name = std::make_shared<std::string>();
        auto mode = std::make_shared<int>(0);
        auto output = std::make_shared<std::string>();
        command->add_option("FILE", *name, "disk file, A:NAME.EXT or B:NAME.EXT")->required();
        // The range check keeps the single-byte cast below lossless.
        command->add_option("-m,--mode", *mode, "load mode byte, 0..255 (only logged)")
            ->check(CLI::Range(0, 255));
        command->add_option("-o,--output", *output, "write the data to FILE (default: stdout)");
        command->callback([&options, name, mode, output] {
            const DiskName file = parse_disk_name(*name);
            StationRequest request;
            request.application_task = task::chbin;
            request.length = chbin_request::length;
            // Unit, name and extension go in as one descriptor starting at the unit byte.
            request.set_bytes(descriptor::unit, file.descriptor());
            request.block[chbin_request::load_mode] = static_cast<std::uint8_t>(*mode);
            StationClient client = options.client();
            const StationReply reply =
                exchange_checked(client, request, chbin_reply::count, "chbin " + file.text());
            deliver(reply, *output);
        });
    }
}

}  // namespace quorvel::tools
