/*
 * Decides at each wakeup whether a mailbox is visited and when to wake next, from three pieces of
 * state: rotation deadlines one cycle_period apart, the queue of changed stations, and the served_
 * flags set by visits that found a request. next_visit and visited move the rotation,
 * swept_pending and swept turn served_ flags into marks, and next_wakeup reads the same state to
 * say when to come back.
 */
#include "server/service_schedule.hpp"

#include <algorithm>

#include "protocol/mailbox_layout.hpp"

namespace quorvel {

namespace {

// Stations run from first_station to last_station inclusive: 31 for stations 1..31.
constexpr int station_count = mailbox::last_station - mailbox::first_station + 1;

// The station that the rotation visits `steps` deadlines after `current` (0 before the first).
int station_after(int current, long long steps) {
    // A current station below the range (0 before the first visit) counts as the one just before
    // first_station; with stations 1..31, current 31 and steps 1 give (31-1+1)%31+1 = 1.
    const long long from = current < mailbox::first_station ? 0 : current;
    return static_cast<int>((from - 1 + steps) % station_count) + mailbox::first_station;
}

}  // namespace

std::optional<ServiceMode> parse_service_mode(std::string_view name) {
    for (ServiceMode mode : {ServiceMode::polling, ServiceMode::rotation, ServiceMode::immediate}) {
        if (name == service_mode_name(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

std::string_view service_mode_name(ServiceMode mode) {
    switch (mode) {
        case ServiceMode::polling:
            return "polling";
        case ServiceMode::rotation:
            return "rotation";
        case ServiceMode::immediate:
            return "immediate";
    }
    return "rotation";
}

void ChangedStations::mark(int station) {
    if (station < mailbox::first_station || station > mailbox::last_station) {
        return;
    }
    auto& marked = marked_[static_cast<std::size_t>(station)];
    // A station already marked is moved to the back, so order_ holds each station once, oldest
    // change first.
    if (marked) {
        std::erase(order_, station);
    }
    marked = true;
    order_.push_back(station);
}

void ChangedStations::mark_all() {
    // Each station is re-marked in turn, so afterwards order_ is exactly station order, whatever
    // it held before.
    for (int station = mailbox::first_station; station <= mailbox::last_station; ++station) {
        mark(station);
    }
}

void ChangedStations::unmark(int station) {
    auto& marked = marked_[static_cast<std::size_t>(station)];
    if (marked) {
        marked = false;
        std::erase(order_, station);
    }
}

void ChangedStations::clear() {
    marked_ = {};
    order_.clear();
}

void ServiceSchedule::start(time_point now) {
    running_ = true;
    next_deadline_ = now + cycle_period;
    next_sweep_ = now + sweep_period;
    served_ = {};
    changed_.clear();
    changed_.mark_all();
}

void ServiceSchedule::stop() {
    running_ = false;
}

void ServiceSchedule::set_mode(ServiceMode mode, time_point now) {
    // The immediate mode never moves next_deadline_, and polling runs no sweep, so the value each
    // one left stale is re-anchored on the way out.
    if (mode_ == ServiceMode::immediate && mode != ServiceMode::immediate) {
        next_deadline_ = now + cycle_period;
    }
    if (mode_ == ServiceMode::polling && mode != ServiceMode::polling) {
        next_sweep_ = now + sweep_period;
    }
    mode_ = mode;
}

bool ServiceSchedule::rotation_needs_visit(int station) const {
    // Polling visits every deadline; the watched modes visit only a marked station or one whose
    // last visit found a request.
    return mode_ == ServiceMode::polling || changed_.contains(station) ||
           served_[static_cast<std::size_t>(station)];
}

std::optional<int> ServiceSchedule::next_visit(time_point now, int& current_station) {
    if (!running_) {
        return std::nullopt;
    }
    if (mode_ == ServiceMode::immediate) {
        if (changed_.empty()) {
            return std::nullopt;
        }
        const int station = changed_.oldest();
        changed_.unmark(station);
        served_[static_cast<std::size_t>(station)] = false;
        current_station = station;
        return station;
    }
    if (now < next_deadline_) {
        return std::nullopt;
    }
    // Every deadline up to now: the first whose station needs a visit is visited (late, if the
    // server woke late); those before it only move the station on.
    const long long passed = (now - next_deadline_) / cycle_period + 1;
    // passed counts the deadlines up to now, the current one included: with a 5 ms period and now
    // 12 ms after next_deadline_, passed is 12/5+1 = 3. At most one full round is scanned, since
    // later deadlines repeat the same stations.
    for (long long step = 0; step < std::min<long long>(passed, station_count); ++step) {
        const int station = station_after(current_station, step + 1);
        if (rotation_needs_visit(station)) {
            current_station = station;
            next_deadline_ += cycle_period * (step + 1);
            changed_.unmark(station);
            served_[static_cast<std::size_t>(station)] = false;
            return station;
        }
    }
    // No station needed a visit, so the rotation moves over all passed deadlines and
    // next_deadline_ lands after now (15 ms after the old deadline in the example).
    current_station = station_after(current_station, passed);
    next_deadline_ += cycle_period * passed;
    return std::nullopt;
}

void ServiceSchedule::visited(int station, bool found_request, time_point end) {
    if (found_request) {
        served_[static_cast<std::size_t>(station)] = true;
    }
    if (mode_ != ServiceMode::immediate && next_deadline_ < end) {
        next_deadline_ = end + cycle_period;  // late: no burst of ticks to catch up
    }
}

bool ServiceSchedule::swept_pending(int station) {
    if (changed_.contains(station)) {
        return false;
    }
    if (served_[static_cast<std::size_t>(station)]) {
        changed_.mark(station);
        return false;
    }
    return true;
}

void ServiceSchedule::swept(time_point now) {
    // Every served request still pending has just been marked by swept_pending.
    served_ = {};
    next_sweep_ += sweep_period;
    // A sweep that ran more than a period late is re-anchored to now, not made up.
    if (next_sweep_ <= now) {
        next_sweep_ = now + sweep_period;
    }
}

std::optional<ServiceSchedule::time_point> ServiceSchedule::next_wakeup(int current_station) const {
    if (!running_) {
        return std::nullopt;
    }
    switch (mode_) {
        case ServiceMode::polling:
            return next_deadline_;
        case ServiceMode::immediate:
            // time_point{} is the clock's epoch, earlier than any now, so the caller wakes at
            // once.
            return changed_.empty() ? next_sweep_ : time_point{};
        case ServiceMode::rotation:
            break;
    }
    for (int step = 0; step < station_count; ++step) {
        if (rotation_needs_visit(station_after(current_station, step + 1))) {
            // The first station ahead that needs a visit is due step periods after next_deadline_;
            // with none, only the sweep is due.
            return std::min(next_sweep_, next_deadline_ + cycle_period * step);
        }
    }
    return next_sweep_;
}

}  // namespace quorvel
