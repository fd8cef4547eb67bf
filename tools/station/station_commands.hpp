// The commands of quorvel-station, one registration function per command family, and what
// they share: the options that choose the server and the station, the checks of a reply and
// the output of data.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <span>
#include <string>

#include "client/station_client.hpp"
#include "lib/byte_files.hpp"
#include "protocol/task_codes.hpp"

namespace quorvel::tools {

using client::StationClient;
using client::StationReply;
using client::StationRequest;

struct StationOptions {
    std::string directory = ".";
    int station = 1;
    double timeout_seconds = 10;

    StationClient client() const;
};

// One exchange; a failed one throws the ToolError of its exit status (3 when the server did not
// answer in time, 1 when the mailbox cannot be used, 2 for a request without byte 0).
StationReply exchange(StationClient& client, const StationRequest& request);
StationReply exchange_raw(StationClient& client, std::span<const std::uint8_t> request,
                          std::span<const std::uint8_t> data);

// Throws a failure ToolError unless the reply holds count bytes after byte 64 (a server
// without the command answers with the one-byte unknown-command reply).
void expect_reply(const StationReply& reply, std::uint8_t count, const std::string& command);
// Throws a failure ToolError naming the error ("ERR_NOT_FOUND (134)") unless byte 65 is 0.
void expect_success(const StationReply& reply, const std::string& command);
// Both checks.
StationReply exchange_checked(StationClient& client, const StationRequest& request,
                              std::uint8_t count, const std::string& command);
// "ERR_NOT_FOUND (134)"
std::string error_text(std::uint8_t code);

void register_boot_commands(CLI::App& app, const StationOptions& options);
void register_file_commands(CLI::App& app, const StationOptions& options);
void register_catalogue_commands(CLI::App& app, const StationOptions& options);
void register_record_commands(CLI::App& app, const StationOptions& options);
void register_service_commands(CLI::App& app, const StationOptions& options);
void register_raw_command(CLI::App& app, const StationOptions& options);

}  // namespace quorvel::tools
