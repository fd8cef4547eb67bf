/*
 * Turns each StationClient exchange failure into a ToolError that carries the tool's exit status,
 * and checks the replies. exchange and exchange_raw convert client::ExchangeError.
 * exchange_checked then requires a reply of the expected size and only afterwards a zero error
 * byte, so a server without the command is reported as such and not by an error code.
 */
#include "station_commands.hpp"

#include "host/host_path.hpp"
#include "lib/tool_error.hpp"
#include "protocol/error_code.hpp"

namespace quorvel::tools {

StationClient StationOptions::client() const {
    // Seconds become whole milliseconds, truncated: 0.5 gives 500 and 0.0015 gives 1.
    return StationClient(host_path(directory), station,
                         std::chrono::milliseconds(static_cast<long long>(timeout_seconds * 1000)));
}

namespace {

ToolError tool_error(const client::ExchangeError& error) {
    switch (error.kind()) {
        case client::ExchangeError::Kind::bad_request:
            return bad_usage(error.what());
        case client::ExchangeError::Kind::timeout:
            return ToolError(exit_status::timeout, error.what());
        case client::ExchangeError::Kind::mailbox:
            // A mailbox error, and any kind not listed, falls through to a failure with exit
            // status 1.
            break;
    }
    return failure(error.what());
}

}  // namespace

StationReply exchange(StationClient& client, const StationRequest& request) {
    try {
        return client.exchange(request);
    } catch (const client::ExchangeError& error) {
        throw tool_error(error);
    }
}

StationReply exchange_raw(StationClient& client, std::span<const std::uint8_t> request,
                          std::span<const std::uint8_t> data) {
    try {
        return client.exchange_raw(request, data);
    } catch (const client::ExchangeError& error) {
        throw tool_error(error);
    }
}

std::string error_text(std::uint8_t code) {
    return std::string(error_name(code)) + " (" + std::to_string(code) + ")";
}

void expect_reply(const StationReply& reply, std::uint8_t count, const std::string& command) {
    if (!reply.has_reply()) {
        throw failure(command + ": the server wrote no reply");
    }
    if (reply.count() != count) {
        throw failure(command + ": unexpected reply of " + std::to_string(reply.count()) +
                      " bytes instead of " + std::to_string(count) +
                      " (does the server know this command?)");
    }
}

void expect_success(const StationReply& reply, const std::string& command) {
    if (reply.error() != 0) {
        throw failure(command + ": " + error_text(reply.error()));
    }
}

StationReply exchange_checked(StationClient& client, const StationRequest& request,
                              std::uint8_t count, const std::string& command) {
    StationReply reply = exchange(client, request);
    // The size check comes first: a reply of the wrong size cannot be trusted to hold a meaningful
    // error byte.
    expect_reply(reply, count, command);
    expect_success(reply, command);
    return reply;
}

}  // namespace quorvel::tools
