#include "server/service_cycle.hpp"

#include <optional>

#include "protocol/mailbox_layout.hpp"
#include "protocol/reply_layout.hpp"
#include "server/dispatcher.hpp"
#include "server/network_observer.hpp"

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
    std::optional<ServedRequest> served;
    {
        auto mailbox =
            StationMailbox::open(paths[static_cast<std::size_t>(server.current_station)]);
        if (mailbox && mailbox->is_pending()) {
            visit.found_request = true;
            ServedRequest request;
            request.network_code = mailbox->read_byte(mailbox::network_task);
            request.application_code = mailbox->read_byte(mailbox::application_task);
            visit.notice = serve_request(task_table(), server, *mailbox, log);
            if (server.observer != nullptr) {
                request.station = server.current_station;
                const auto name = [](std::uint8_t network, std::uint8_t application) {
                    const TaskEntry* entry = find_task(task_table(), network, application);
                    return entry != nullptr ? entry->command : std::string_view();
                };
                request.command = name(request.network_code, request.application_code);
                request.served_as = name(mailbox->read_byte(mailbox::network_task),
                                         mailbox->read_byte(mailbox::application_task));
                request.error = mailbox->read_byte(mailbox::reply_error);
                request.first_own_byte = mailbox->read_byte(reply::own);
                served = request;
            }
        }
    }  // the mailbox is closed here, before any notice
    if (served) {
        server.observer->on_request_served(*served, server);
    }
    return visit;
}

void tick(ServerState& server, const MailboxPaths& paths, EventLog& log, FrontEnd& front_end) {
    server.current_station += 1;
    if (server.current_station > mailbox::last_station) {
        server.current_station = mailbox::first_station;
    }
    const Visit visit = visit_current_station(server, paths, log);
    if (visit.notice) {
        front_end.show_notice(notice_title, *visit.notice);
    }
}

}  // namespace quorvel
