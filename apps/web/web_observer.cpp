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
    // As told: a status without a line (the directories may have changed) keeps, in the model,
    // the last line shown.
    queue_.push(status);
}

}  // namespace quorvel::web
