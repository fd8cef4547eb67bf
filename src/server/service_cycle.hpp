// The service cycle: one station per tick, at most one request served per tick.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "exchange/event_log.hpp"
#include "exchange/request.hpp"
#include "host/held_directory.hpp"
#include "server/server_state.hpp"

namespace quorvel {

// "START/p01.nr3" .. "START/p31.nr3", built once for the run; index 0 is unused.
using MailboxPaths = std::array<std::string, 32>;
MailboxPaths mailbox_paths(const ServerConfig& config);

// What one visit of a mailbox did.
struct Visit {
    bool found_request = false;  // the mailbox held a pending request and it was dispatched
    // The operator notice to raise now that the mailbox is closed (an unknown task code).
    std::optional<std::string> notice;
    // The mailbox holds a pending request but could not be opened for writing (its station's
    // user made it without write access for the server): skipped, for the caller to tell.
    bool unwritable_request = false;
    // Why the mailbox could not be opened, when it is there but refused otherwise (not a
    // regular file, no access without a request waiting, a host failure), for the caller to
    // tell. A missing mailbox and one its station holds busy are no failure.
    std::optional<OpenFailure> mailbox_failure;
    // Host files the request's handlers could not open, writes the host refused them, and their
    // other status lines, for the caller to tell.
    std::vector<FailedOpen> failed_opens;
    std::vector<FailedWrite> failed_writes;
    std::vector<std::string> status_lines;
    // The start directory's path no longer names the directory the server holds: not served.
    bool start_directory_lost = false;
};

// Opens the current station's mailbox, dispatches a pending request and closes the mailbox. The
// caller raises the notice, if any. With start_directory, a request is served only while the
// start directory's path still names that directory.
Visit visit_current_station(ServerState& server, const MailboxPaths& paths, EventLog& log,
                            const HeldDirectory* start_directory = nullptr);

}  // namespace quorvel
