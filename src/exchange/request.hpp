// What a command handler works on: the server's state, the open mailbox of the current station
// and the EventLog.
#pragma once

#include <optional>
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

}  // namespace quorvel
