#include "station_commands.hpp"

#include "lib/tool_error.hpp"
#include "protocol/error_code.hpp"

namespace quorvel::tools {

StationClient StationOptions::client() const {
    return StationClient(directory, station,
                         std::chrono::milliseconds(static_cast<long long>(timeout_seconds * 1000)));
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
    StationReply reply = client.exchange(request);
    expect_reply(reply, count, command);
    expect_success(reply, command);
    return reply;
}

}  // namespace quorvel::tools
