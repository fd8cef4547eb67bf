#include "server/service_cycle.hpp"

#include <optional>
#include <utility>

#include "protocol/mailbox_layout.hpp"
#include "protocol/reply_layout.hpp"
#include "server/dispatcher.hpp"
#include "server/observed_network.hpp"

namespace quorvel {

MailboxPaths mailbox_paths(const ServerConfig& config) {
    MailboxPaths paths;
    for (int station = mailbox::first_station; station <= mailbox::last_station; ++station) {
        paths[static_cast<std::size_t>(station)] =
            path_in_start_directory(config, mailbox_file_name(station));
    }
    return paths;
}

namespace {

// Only a mailbox the server may not open for writing is looked at again: a glance that needs no
// write access tells a request the server cannot answer. Nothing else opens it twice.
void note_mailbox_failure(const std::string& path, const OpenFailure& failure, Visit& visit) {
    switch (failure.reason) {
        case OpenFailure::Reason::missing:
        case OpenFailure::Reason::would_block:  // its station holds it: looked at next time
            return;
        case OpenFailure::Reason::not_allowed:
            if (StationMailbox::glance(path) == StationMailbox::Glance::pending) {
                visit.unwritable_request = true;
                return;
            }
            break;
        case OpenFailure::Reason::not_regular:
        case OpenFailure::Reason::other:
            break;
    }
    visit.mailbox_failure = failure;
}

}  // namespace

Visit visit_current_station(ServerState& server, const MailboxPaths& paths, EventLog& log,
                            const HeldDirectory* start_directory) {
    Visit visit;
    const std::string& path = paths[static_cast<std::size_t>(server.current_station)];
    std::optional<ServedRequest> served;
    {
        OpenFailure failure;
        auto mailbox = StationMailbox::open(path, failure);
        if (!mailbox) {
            note_mailbox_failure(path, failure, visit);
            return visit;
        }
        if (!mailbox->is_pending()) {
            return visit;
        }
        if (start_directory != nullptr && !start_directory->looks_in_place()) {
            visit.start_directory_lost = true;  // a directory made in its place is never served
            return visit;
        }
        visit.found_request = true;
        const std::uint8_t network_code = mailbox->read_byte(mailbox::network_task);
        const std::uint8_t application_code = mailbox->read_byte(mailbox::application_task);
        ForOperator for_operator = serve_request(task_table(), server, *mailbox, log);
        visit.notice = std::move(for_operator.notice);
        visit.failed_opens = std::move(for_operator.failed_opens);
        visit.failed_writes = std::move(for_operator.failed_writes);
        visit.status_lines = std::move(for_operator.status_lines);
        if (server.observer != nullptr) {
            served = served_request(server, *mailbox, network_code, application_code);
        }
        mailbox->finish();
        if (const auto& refused = mailbox->refused_write()) {
            visit.failed_writes.push_back({mailbox_file_name(server.current_station), *refused});
        }
    }  // the mailbox is closed here, before any notice
    if (served) {
        server.observer->on_request_served(*served);
    }
    return visit;
}

}  // namespace quorvel
