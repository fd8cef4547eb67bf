#include "web_observer.hpp"

#include <string>

namespace quorvel::web {

void WebObserver::on_request_served(const ServedRequest& request) {
    queue_.push(RequestEvent{Clock::now(), request});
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
    NetworkStatus shown = status;
    shown.text = last_status_;
    queue_.push(std::move(shown));
}

}  // namespace quorvel::web
