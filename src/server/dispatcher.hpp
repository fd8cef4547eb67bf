// Chooses a command by the network and application task codes and runs its handler.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "exchange/request.hpp"
#include "server/server_state.hpp"
#include "server/task_table.hpp"

namespace quorvel {

// Logs the "poste" line and runs the handler of table that bytes 2 and 3 name; a code without
// one gets the unknown-command reply and an operator notice in request.operator_notice.
void dispatch(std::span<const TaskEntry> table, ServerState& server, Request& request);

// What a served request leaves for the operator, told once its mailbox is closed.
struct ForOperator {
    std::optional<std::string> notice;       // the notice of an unknown task code
    std::vector<FailedOpen> failed_opens;    // host files its handlers could not open
    std::vector<FailedWrite> failed_writes;  // writes the host refused them
    std::vector<std::string> status_lines;   // what else the operator is told (a full table)
};

// Serves the pending request in the current station's open mailbox through table, a rewritten
// request (a boot's chbin) included.
ForOperator serve_request(std::span<const TaskEntry> table, ServerState& server,
                          StationMailbox& mailbox, EventLog& log);

// The operator notice's title.
inline constexpr const char* notice_title = " QUORV info";

}  // namespace quorvel
