#include "server/service_cycle.hpp"

#include <optional>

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

Visit visit_current_station(ServerState& server, const MailboxPaths& paths, EventLog& log,
                            const HeldDirectory* start_directory) {
    Visit visit;
    const std::string& path = paths[static_cast<std::size_t>(server.current_station)];
    std::optional<ServedRequest> served;
    {
        auto mailbox = StationMailbox::open(path);
        if (!mailbox) {
            // A glance that needs no write access tells a request the server cannot answer.
            visit.unwritable_request =
                StationMailbox::glance(path) == StationMailbox::Glance::pending;
            return visit;
        }
        if (!mailbox->is_pending()) {
            return visit;
        }
        if (start_directory != nullptr &&
            start_directory->fate() != HeldDirectory::Fate::in_place) {
            visit.start_directory_lost = true;  // a directory made in its place is never served
            return visit;
        }
        visit.found_request = true;
        const std::uint8_t network_code = mailbox->read_byte(mailbox::network_task);
        const std::uint8_t application_code = mailbox->read_byte(mailbox::application_task);
        visit.notice = serve_request(task_table(), server, *mailbox, log);
        if (server.observer != nullptr) {
            served = served_request(server, *mailbox, network_code, application_code);
        }
    }  // the mailbox is closed here, before any notice
    if (served) {
        server.observer->on_request_served(*served);
    }
    return visit;
}

}  // namespace quorvel
