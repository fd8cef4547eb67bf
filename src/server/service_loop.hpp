// Runs the service cycle on the front-end's wakeups, in one of three ways:
//  - polling: every 5 ms deadline opens its station's mailbox;
//  - rotation (default): the same rotation, deadline for deadline, but a directory watch says
//    which mailboxes changed and only those are opened; with nothing pending the server sleeps
//    until a change or the once-a-second sweep of every mailbox;
//  - immediate: a changed mailbox is visited at once, in the order of the changes.
// A sweep that finds a pending request the watch did not report puts the run on polling for
// good, as does a start directory that cannot be watched; a status line tells the operator. A
// mailbox that its station holds so that it cannot be read is no such request: it stays marked
// and is looked at again at its next tick. A mailbox or disk file that is there but cannot be
// opened, or whose write the host refused, is told to the operator once per file and reason (a
// status line, not the EventLog), in every way of running.
//
// The loop serves only the start directory it found at its construction: once a second, when
// the watch ends and before each request, it checks that the start directory's path still
// names that directory (before a request by the look cheap enough for every tick, the others by
// the whole identity). When the directory was moved, renamed or removed, the cycle stops for
// good and a notice tells the operator; a directory made in its place is never served. At the
// same pace the unit directories are looked at: one that became missing or refused since it was
// last told is told once (what a station may reach is decided at each request all the same).
#pragma once

#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exchange/event_log.hpp"
#include "host/directory_watch.hpp"
#include "host/held_directory.hpp"
#include "protocol/mailbox_layout.hpp"
#include "server/front_end.hpp"
#include "server/open_failure_notes.hpp"
#include "server/server_state.hpp"
#include "server/service_cycle.hpp"
#include "server/service_schedule.hpp"
#include "server/unit_directory.hpp"

namespace quorvel {

struct ServiceOptions {
    ServiceMode mode = ServiceMode::rotation;
    std::function<ServiceClock::time_point()> clock = [] { return ServiceClock::now(); };
    std::function<std::unique_ptr<DirectoryWatch>(const std::string& directory)> watch =
        watch_directory;
};

// The operator's line for a way of running, e.g. "service: rotation (...)".
std::string service_status_line(ServiceMode mode);

// The operator chooses the way of running with QUORVEL_SERVICE=polling|rotation|immediate.
inline constexpr const char* service_variable = "QUORVEL_SERVICE";
// The way of running that the environment asks for: rotation when the variable is not set, or
// (with a status line to front_end) when it names no way of running.
ServiceMode service_mode_from_environment(FrontEnd& front_end);

class ServiceLoop {
  public:
    ServiceLoop(ServerState& server, const MailboxPaths& paths, EventLog& log, FrontEnd& front_end,
                ServiceOptions options);

    // The cycle starts (a successful network initialisation) or stops (a browse, shut-down).
    // Starting sets the watch up again and treats every mailbox as possibly pending.
    void start();
    void stop();
    bool running() const { return schedule_.running(); }

    // Runs what is due: takes the watch's changes, sweeps, visits at most one mailbox, arms the
    // next wakeup; then raises the visit's operator notice, if any (wakeups may nest inside).
    void wake();

    // Switches the way of running, also while the cycle runs; refused (with a status line)
    // for a watched mode once the run has fallen back to polling.
    void set_mode(ServiceMode mode);
    ServiceMode mode() const { return schedule_.mode(); }
    // The run fell back to polling for good (no watch, or the watch missed a change).
    bool on_polling_for_good() const { return polling_for_good_; }
    // Mailboxes opened for a visit since the start of the run.
    long long visits() const { return visits_; }
    // The start directory was moved, renamed or removed: nothing more is served.
    bool start_directory_lost() const { return start_directory_lost_; }
    // Tells the operator of each unit directory that is missing or refused: every one with again
    // (network initialisation), else those whose state changed since (once a second).
    void tell_units(bool again) { unit_warnings_.tell(server_.config, front_end_, again); }

  private:
    bool watched() const { return schedule_.mode() != ServiceMode::polling; }
    void set_watch_up();
    void take_changes();
    void sweep(ServiceClock::time_point now);
    void judge_suspects();
    void fall_back_to_polling(const std::string& reason);
    void arm();
    // Stops the cycle for good when the start directory's path no longer names it; returns
    // whether it still does.
    bool start_directory_in_place();
    void lose_start_directory(HeldDirectory::Fate fate);
    void tell_unwritable(int station);
    void tell_failures(int station, const Visit& visit);

    ServerState& server_;
    const MailboxPaths& paths_;
    EventLog& log_;
    FrontEnd& front_end_;
    std::function<ServiceClock::time_point()> clock_;
    std::function<std::unique_ptr<DirectoryWatch>(const std::string&)> make_watch_;
    ServiceSchedule schedule_;
    std::unique_ptr<DirectoryWatch> watch_;
    // Pending mailboxes the sweep found with no change reported: a miss unless reported by
    // suspects_due_ (the report may lag behind the bytes).
    std::vector<int> suspects_;
    std::optional<ServiceClock::time_point> suspects_due_;
    bool polling_for_good_ = false;
    long long visits_ = 0;
    std::optional<HeldDirectory> start_directory_;
    bool start_directory_lost_ = false;
    std::optional<ServiceClock::time_point> next_start_check_;
    std::optional<std::string> lost_notice_;
    // Mailboxes whose unanswerable request the operator has been told of.
    std::bitset<mailbox::last_station + 1> told_unwritable_;
    // Files that could not be opened or written, told once per file and reason.
    OpenFailureNotes open_failures_;
    UnitWarnings unit_warnings_;
};

}  // namespace quorvel
