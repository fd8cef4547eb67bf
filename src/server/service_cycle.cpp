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

Visit visit_current_station(ServerState& server, const MailboxPaths& paths, EventLog& log) {
    Visit visit;
    auto mailbox = StationMailbox::open(paths[static_cast<std::size_t>(server.current_station)]);
    if (mailbox && mailbox->is_pending()) {
        visit.found_request = true;
        visit.notice = serve_request(task_table(), server, *mailbox, log);
    }
    return visit;  // the mailbox is closed here, before any notice
}

}  // namespace quorvel
