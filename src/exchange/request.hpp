// What a command handler works on: the server's state, the open mailbox of the current station
// and the EventLog.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "console/event_log.hpp"
#include "exchange/server_state.hpp"
#include "exchange/station_mailbox.hpp"

namespace quorvel {

struct Request {
    ServerState& server;
    StationMailbox& mailbox;
    EventLog& log;
    // Set by the unknown path; the tick shows it once the mailbox is closed.
    std::optional<std::string> operator_notice{};

    int station() const { return server.current_station; }
};

using Handler = void (*)(Request&);

// Writes bulk data into the data area from byte 128 + position. When the mailbox refuses it,
// logs the refusal and returns false: the handler then answers ErrorCode::data_refused, so that
// a reply of 0 always means the data is in the mailbox.
bool deliver_data(Request& request, std::uint64_t position, std::span<const std::uint8_t> bytes);

}  // namespace quorvel
