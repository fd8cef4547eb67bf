// When the service cycle must really visit a mailbox, told from which mailboxes may be pending.
//
// The rotation keeps the arithmetic of a 5 ms periodic tick: every deadline moves the current
// station on by one (1..31, then 1), whether or not the server is awake at that moment. A
// deadline whose station has seen no change since its last visit needs no visit: the station
// moves on without opening the mailbox. A visit that ends late re-anchors the next deadline one
// period after it (a late tick is not made up). No clock here: every call takes the time.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <optional>
#include <string_view>

#include "protocol/mailbox_layout.hpp"

namespace quorvel {

using ServiceClock = std::chrono::steady_clock;

// The slow sweep of every mailbox that catches what the directory watch missed.
inline constexpr std::chrono::seconds sweep_period{1};
// How long a change may take to be reported: the writer's report follows its bytes.
inline constexpr std::chrono::milliseconds report_delay{20};

enum class ServiceMode {
    polling,    // every deadline opens its station's mailbox
    rotation,   // the same rotation, but only mailboxes that changed are opened
    immediate,  // a changed mailbox is visited at once, in the order of the changes
};

std::optional<ServiceMode> parse_service_mode(std::string_view name);
std::string_view service_mode_name(ServiceMode mode);

// The stations whose mailbox changed since a visit last found no request in it, oldest change
// first; a new change moves a station to the back. Stations 1..31.
class ChangedStations {
  public:
    void mark(int station);
    void mark_all();  // in station order
    void unmark(int station);
    void clear();
    bool contains(int station) const { return marked_[static_cast<std::size_t>(station)]; }
    bool empty() const { return order_.empty(); }
    int oldest() const { return order_.front(); }

  private:
    std::array<bool, 32> marked_{};
    std::deque<int> order_;
};

class ServiceSchedule {
  public:
    using time_point = ServiceClock::time_point;

    explicit ServiceSchedule(ServiceMode mode = ServiceMode::rotation) : mode_(mode) {}

    // The cycle starts: the first deadline is one period from now, the first sweep one sweep
    // period from now, and every mailbox may hold a request (none has been looked at).
    void start(time_point now);
    void stop();
    bool running() const { return running_; }

    ServiceMode mode() const { return mode_; }
    // Switches the way of running. The rotation goes on from the current station; coming from
    // the immediate mode, its next deadline is one period from now.
    void set_mode(ServiceMode mode, time_point now);

    // A change reported for a station's mailbox, or for all of them.
    void mark(int station) { changed_.mark(station); }
    void mark_all() { changed_.mark_all(); }
    const ChangedStations& changed() const { return changed_; }

    // Moves the rotation over every deadline up to now whose station needs no visit and returns
    // the station to visit now, if any (its mark is taken off: a change from here on marks it
    // again). current_station is the rotation's station, advanced here. Marks count from when
    // they were made: take the changes after this call, then call it again (for the immediate
    // mode), so that a change is not visited on a deadline that passed before it was seen.
    std::optional<int> next_visit(time_point now, int& current_station);
    // The visit has ended at `end`. A request it served may still be pending (a reply that
    // could not be written): its station is looked at again at its next deadline, or in the
    // immediate mode at the next sweep, as if it had changed.
    void visited(int station, bool found_request, time_point end);

    bool sweep_due(time_point now) const {
        return running_ && mode_ != ServiceMode::polling && now >= next_sweep_;
    }
    // The sweep found station's mailbox pending. Returns true when nothing explains it yet: no
    // change was reported and no served request was left to look at again. Otherwise the
    // station is marked, to be looked at again.
    bool swept_pending(int station);
    // The sweep is over: the next one is one sweep period later.
    void swept(time_point now);

    // When the next visit or sweep is due (now or earlier: at once); nullopt when stopped.
    std::optional<time_point> next_wakeup(int current_station) const;

  private:
    bool rotation_needs_visit(int station) const;

    ServiceMode mode_;
    bool running_ = false;
    time_point next_deadline_{};
    time_point next_sweep_{};
    ChangedStations changed_;
    // Stations whose visit found a request; in the immediate mode they wait for the sweep.
    std::array<bool, 32> served_{};
};

}  // namespace quorvel
