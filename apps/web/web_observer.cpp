#include "web_observer.hpp"

#include <string>

namespace quorvel::web {

void WebObserver::on_request_served(const ServedRequest& request) {
    RequestEvent event;
    event.at = Clock::now();
    event.station = request.station;
    event.command = std::string(request.command);
    event.network_code = request.network_code;
    event.application_code = request.application_code;
    event.error = request.error;
    event.application = request.application;
    event.open_files = request.open_files;
    queue_.push(std::move(event));
}

void WebObserver::on_log_line(std::string_view line) {
    queue_.push(LogLineEvent{std::string(line)});
}

void WebObserver::on_log_cleared() {
    queue_.push(LogClearedEvent{});
}

void WebObserver::on_status(const NetworkStatus& status) {
    // A status without a line (the directories may have changed) keeps the last line shown.
    if (!status.text.empty()) {
        last_status_ = status.text;
    }
    StatusEvent event;
    event.text = last_status_;
    event.mode = status.mode;
    event.polling_for_good = status.polling_for_good;
    event.start_directory = status.start_directory;
    event.system_directory = status.system_directory;
    event.work_directory = status.work_directory;
    queue_.push(std::move(event));
}

}  // namespace quorvel::web
