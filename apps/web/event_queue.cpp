/*
 * Carries events from the server's thread to the web console's reader. push appends under the
 * mutex and wakes the reader only when the queue goes from empty to non-empty. take hands over the
 * whole backlog at once, wake and close end its wait, and rest_until lets the reader sleep while
 * events pile up.
 */
#include "event_queue.hpp"

namespace quorvel::web {

bool EventQueue::push(WebEvent event) {
    bool was_empty = false;
    {
        std::lock_guard lock(mutex_);
        const bool log_line = std::holds_alternative<LogLineEvent>(event);
        const bool request = std::holds_alternative<RequestEvent>(event);
        // With a capacity of 100, the 101st waiting log line is dropped while a request still fits
        // up to 200; other kinds of event go in at any size.
        if ((log_line && events_.size() >= capacity_) ||
            (request && events_.size() >= 2 * capacity_)) {
            ++dropped_;
            if (log_line) {
                // Consecutive dropped lines grow one gap at the tail; once any event is accepted
                // after a gap, that gap stays and the next run of drops starts a new one.
                if (events_.empty() || !std::holds_alternative<LogGapEvent>(events_.back())) {
                    events_.push_back(LogGapEvent{});
                }
                std::get<LogGapEvent>(events_.back()).lines += 1;
            }
            return false;
        }
        was_empty = events_.empty();
        events_.push_back(std::move(event));
    }
    // The reader waits only on an empty queue: later pushes need not wake it again.
    if (was_empty) {
        ready_.notify_one();
    }
    return true;
}

std::vector<WebEvent> EventQueue::take(std::optional<Clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    const auto ready = [&] { return !events_.empty() || woken_ || closed_; };
    if (deadline) {
        ready_.wait_until(lock, *deadline, ready);
    } else {
        ready_.wait(lock, ready);
    }
    woken_ = false;
    std::vector<WebEvent> taken;
    taken.reserve(events_.size());
    for (WebEvent& event : events_) {
        taken.push_back(std::move(event));
    }
    events_.clear();
    return taken;
}

bool EventQueue::rest_until(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return closing_.wait_until(lock, deadline, [&] { return closed_; });
}

void EventQueue::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    ready_.notify_all();
}

void EventQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
    closing_.notify_all();
}

unsigned long long EventQueue::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace quorvel::web
