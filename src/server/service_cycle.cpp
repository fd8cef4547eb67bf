#include "server/service_cycle.hpp"

#include <optional>

#include "protocol/mailbox_layout.hpp"
#include "server/dispatcher.hpp"

namespace quorvel {

MailboxPaths mailbox_paths(const ServerConfig& config) {
    MailboxPaths paths;
    for (int station = mailbox::first_station; station <= mailbox::last_station; ++station) {
        paths[static_cast<std::size_t>(station)] =
            path_in_start_directory(config, mailbox_file_name(station));
    }
    return paths;
}

Visit visit_current_station(ServerState& server, const MailboxPaths& paths, EventLog& log,
                            const HeldDirectory* start_directory) {
    Visit visit;
    const std::string& path = paths[static_cast<std::size_t>(server.current_station)];
    auto mailbox = StationMailbox::open(path);
    if (!mailbox) {
        // A glance that needs no write access tells a request the server cannot answer.
        visit.unwritable_request = StationMailbox::holds_pending_request(path);
        return visit;
    }
    if (mailbox->is_pending() && start_directory != nullptr &&
        start_directory->fate() != HeldDirectory::Fate::in_place) {
        visit.start_directory_lost = true;  // a directory made in its place is never served
        return visit;
    }
    if (mailbox->is_pending()) {
        visit.found_request = true;
        visit.notice = serve_request(task_table(), server, *mailbox, log);
    }
    return visit;  // the mailbox is closed here, before any notice
}

}  // namespace quorvel
