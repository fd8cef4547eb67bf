/*
 * Runs the service cycle over the stations' mailboxes on the front-end's wakeups: the schedule
 * picks the station and time of each visit, visit_current_station serves it, and arm hands the
 * next wakeup back to the front-end. When the loop is watched(), a directory watch marks changed
 * mailboxes, and periodic sweeps glance at every mailbox to catch pending requests the watch never
 * reported; a suspect still pending at its deadline makes the loop poll until the end. About once
 * a second the held start directory is checked; once it is removed or moved, the loop stops for
 * good and raises a notice.
 */
#include "server/service_loop.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "exchange/station_mailbox.hpp"
#include "protocol/mailbox_layout.hpp"
#include "server/dispatcher.hpp"

namespace quorvel {

namespace {

// The directory that holds the mailboxes: a mailbox path without its name.
std::string mailbox_directory(const MailboxPaths& paths) {
    // Every path is the start directory followed by a mailbox name, so cutting the first name's
    // length off "START/p01.nr3" leaves "START/".
    const std::string& first = paths[mailbox::first_station];
    return first.substr(0, first.size() - mailbox_file_name(mailbox::first_station).size());
}

// The same without its final separator (but a root's), as the operator knows it.
std::string start_directory_of(const MailboxPaths& paths) {
    std::string directory = mailbox_directory(paths);
    // A root keeps its separator: "/" (size 1) or a drive root such as "C:\" (size 3, colon
    // second) would otherwise no longer name the root.
    const bool root = directory.size() <= 1 || (directory.size() == 3 && directory[1] == ':');
    // Both '/' and path_separator are stripped, so "START/" gives "START" on either host.
    if (!root && (directory.back() == '/' || directory.back() == path_separator)) {
        directory.pop_back();
    }
    return directory;
}

}  // namespace

std::string service_status_line(ServiceMode mode) {
    switch (mode) {
        case ServiceMode::polling:
            return "service: polling (chaque boîte lue à son tour, une toutes les 5 ms)";
        case ServiceMode::rotation:
            return "service: rotation (la rotation de 5 ms, seules les boîtes modifiées sont "
                   "lues)";
        case ServiceMode::immediate:
            return "service: immediate (chaque requête servie dès qu'elle est posée)";
    }
    // Reached only for a value outside the three enumerators; the caller then shows an empty line.
    return {};
}

ServiceMode service_mode_from_environment(FrontEnd& front_end) {
    const char* value = std::getenv(service_variable);
    // Unset or empty means rotation with no status line; an unknown value also gives rotation, but
    // the operator sees the refused value.
    if (value == nullptr || *value == '\0') {
        return ServiceMode::rotation;
    }
    if (const auto mode = parse_service_mode(value)) {
        return *mode;
    }
    front_end.show_status(std::string(service_variable) + "=" + value +
                          " inconnu (polling, rotation ou immediate): rotation");
    return ServiceMode::rotation;
}

// The held directory is opened on the start directory as the operator names it; without it,
// start_directory_in_place trusts the path unchecked.
ServiceLoop::ServiceLoop(ServerState& server, const MailboxPaths& paths, EventLog& log,
                         FrontEnd& front_end, ServiceOptions options)
    : server_(server),
      paths_(paths),
      log_(log),
      front_end_(front_end),
      clock_(std::move(options.clock)),
      make_watch_(std::move(options.watch)),
      schedule_(options.mode),
      start_directory_(HeldDirectory::open(start_directory_of(paths_))) {}

void ServiceLoop::start() {
    // Nothing clears this flag, so a browse that initialises the network again cannot restart
    // serving.
    if (start_directory_lost_) {
        return;  // never again, whatever is initialised
    }
    // The watch is set up before schedule_.start, so a station writing during the first visits is
    // still reported.
    if (watched()) {
        set_watch_up();  // before the first visits: a change after them is reported
    }
    schedule_.start(clock_());
    arm();
}

void ServiceLoop::stop() {
    // The mode and polling_for_good_ are kept, so start brings back the same way of running.
    schedule_.stop();
    suspects_.clear();
    suspects_due_.reset();
    watch_.reset();
    front_end_.set_watch_handle(std::nullopt);
    front_end_.set_wakeup(std::nullopt);
}

void ServiceLoop::set_watch_up() {
    watch_.reset();
    watch_ = make_watch_ ? make_watch_(mailbox_directory(paths_)) : nullptr;
    if (!watch_) {
        fall_back_to_polling(
            "service: le répertoire de départ ne peut pas être surveillé; polling jusqu'à la fin");
        return;
    }
    front_end_.set_watch_handle(watch_->handle());
}

void ServiceLoop::fall_back_to_polling(const std::string& reason) {
    // From now on set_mode refuses every other mode, and judge_suspects does not fall back a
    // second time.
    polling_for_good_ = true;
    suspects_.clear();
    suspects_due_.reset();
    schedule_.set_mode(ServiceMode::polling, clock_());
    watch_.reset();
    front_end_.set_watch_handle(std::nullopt);
    front_end_.show_status(reason);
}

void ServiceLoop::set_mode(ServiceMode mode) {
    if (mode != ServiceMode::polling && polling_for_good_) {
        front_end_.show_status(
            "service: polling jusqu'à la fin (la surveillance du répertoire n'est pas fiable)");
        return;
    }
    // The rotation is brought up to now first, so that the new way goes on from it.
    wake();
    const bool was_watched = watched();
    schedule_.set_mode(mode, clock_());
    // Entering a watched mode while running needs a fresh watch; leaving it drops the watch and
    // any suspects, which only a watch could have cleared.
    if (schedule_.running() && watched() && !was_watched) {
        set_watch_up();
        schedule_.mark_all();  // nothing watched the mailboxes until now
    } else if (!watched()) {
        watch_.reset();
        front_end_.set_watch_handle(std::nullopt);
        suspects_.clear();
        suspects_due_.reset();
    }
    // After a failed set_watch_up the schedule is in polling, so only the fallback's line has been
    // shown.
    if (schedule_.mode() == mode) {
        front_end_.show_status(service_status_line(mode));
    }
    arm();
}

void ServiceLoop::take_changes() {
    if (!watch_) {
        return;
    }
    // A reported change marks the station for a visit and clears any suspicion of it, since the
    // watch did see that mailbox.
    const auto changed = [this](int station) {
        schedule_.mark(station);
        std::erase(suspects_, station);
    };
    switch (watch_->take_changes(changed)) {
        case DirectoryWatch::Status::ok:
            break;
        case DirectoryWatch::Status::overflowed:
            // An overflow loses which mailboxes changed, so all are marked and no suspect can be
            // blamed on the watch.
            schedule_.mark_all();
            suspects_.clear();
            break;
        case DirectoryWatch::Status::failed:
            // The watch ends when the directory goes: that is no reason to poll its path.
            if (!start_directory_in_place()) {
                return;
            }
            schedule_.mark_all();
            fall_back_to_polling(
                "service: la surveillance du répertoire de départ a cessé; polling jusqu'à la "
                "fin");
            break;
    }
}

void ServiceLoop::sweep(ServiceClock::time_point now) {
    std::vector<int> pending;
    for (int station = mailbox::first_station; station <= mailbox::last_station; ++station) {
        switch (StationMailbox::glance(paths_[static_cast<std::size_t>(station)])) {
            case StationMailbox::Glance::pending:
                pending.push_back(station);
                break;
            case StationMailbox::Glance::busy:
                schedule_.mark(station);  // unread, so no miss: looked at again at its tick
                break;
            case StationMailbox::Glance::refused:
                // Visited at its tick, which tells the operator why (once per reason).
                schedule_.mark(station);
                break;
            case StationMailbox::Glance::idle:
                break;
        }
    }
    take_changes();  // a change made while the sweep read
    for (int station : pending) {
        // A pending mailbox becomes a suspect only when schedule_.swept_pending accepts it and it
        // is not one already.
        if (schedule_.swept_pending(station) &&
            std::find(suspects_.begin(), suspects_.end(), station) == suspects_.end()) {
            suspects_.push_back(station);
        }
    }
    schedule_.swept(now);
    // The first sweep that finds a suspect sets the deadline at now + report_delay; later sweeps
    // do not push it back, so the watch has that long to report.
    if (!suspects_.empty() && !suspects_due_) {
        suspects_due_ = now + report_delay;
    }
}

void ServiceLoop::judge_suspects() {
    suspects_due_.reset();
    int missed = 0;
    // std::exchange empties suspects_ while the old list is walked, so a judged station is
    // suspected again only by a later sweep.
    for (int station : std::exchange(suspects_, {})) {
        const auto glance = StationMailbox::glance(paths_[static_cast<std::size_t>(station)]);
        // Anything not idle is marked for a visit; a suspect that went idle meanwhile is dropped.
        if (glance != StationMailbox::Glance::idle) {
            schedule_.mark(station);
        }
        // Stations start above 0, so 0 means none yet, and only the first still-pending suspect is
        // named.
        if (glance == StationMailbox::Glance::pending && missed == 0) {
            missed = station;
        }
    }
    if (missed != 0 && !polling_for_good_) {
        fall_back_to_polling("service: " + mailbox_file_name(missed) +
                             " a changé sans que la surveillance du répertoire le signale; "
                             "polling jusqu'à la fin");
    }
}

bool ServiceLoop::start_directory_in_place() {
    // Without a held directory, the answer is true until a loss is recorded; after a loss it stays
    // false.
    if (!start_directory_ || start_directory_lost_) {
        return !start_directory_lost_;
    }
    const HeldDirectory::Fate fate = start_directory_->fate();
    if (fate == HeldDirectory::Fate::in_place) {
        return true;
    }
    lose_start_directory(fate);
    return false;
}

void ServiceLoop::lose_start_directory(HeldDirectory::Fate fate) {
    // stop runs first, so no wakeup or watch handle outlives the loss; the caller raises
    // lost_notice_.
    stop();
    start_directory_lost_ = true;
    const std::string& directory = start_directory_->path();
    lost_notice_ =
        fate == HeldDirectory::Fate::removed
            ? "ERREUR: le répertoire de départ " + directory +
                  " a été supprimé; plus aucune station n'est servie."
            : "ERREUR: le répertoire de départ " + directory +
                  " a été déplacé ou renommé; plus aucune station n'est servie. Relancez le "
                  "serveur dans le répertoire voulu.";
}

void ServiceLoop::tell_unwritable(int station) {
    // One bit per station: the line is shown once, until wake records a found request at that
    // station and resets the bit.
    if (told_unwritable_.test(static_cast<std::size_t>(station))) {
        return;
    }
    told_unwritable_.set(static_cast<std::size_t>(station));
    front_end_.show_status("service: " + mailbox_file_name(station) +
                           " porte une requête, mais le serveur ne peut pas y écrire (droits "
                           "du fichier); elle n'est pas servie");
}

void ServiceLoop::tell_failures(int station, const Visit& visit) {
    const auto tell = [this](const std::string& name, const auto& failure) {
        // open_failures_.line_for decides whether a failure gets a line; visit.status_lines below
        // are shown every time.
        if (const auto line = open_failures_.line_for(name, failure)) {
            front_end_.show_status(*line);
        }
    };
    if (visit.mailbox_failure) {
        tell(mailbox_file_name(station), *visit.mailbox_failure);
    }
    for (const FailedOpen& failed : visit.failed_opens) {
        tell(failed.path, failed.failure);
    }
    for (const FailedWrite& failed : visit.failed_writes) {
        tell(failed.path, failed.failure);
    }
    for (const std::string& line : visit.status_lines) {
        front_end_.show_status(line);
    }
}

void ServiceLoop::arm() {
    auto wakeup = schedule_.next_wakeup(server_.current_station);
    // The suspects' deadline can only bring an existing wakeup earlier; with no wakeup from the
    // schedule, none is set.
    if (wakeup && suspects_due_) {
        wakeup = std::min(*wakeup, *suspects_due_);
    }
    front_end_.set_wakeup(wakeup);
}

void ServiceLoop::wake() {
    if (!schedule_.running()) {
        return;
    }
    const auto now = clock_();
    // First what was due before this wakeup; a change taken now counts from now, as the
    // polling server's own visit would race with the station's write.
    auto station = schedule_.next_visit(now, server_.current_station);
    // The start directory is checked on the first wakeup, then at most once a second;
    // tell_units(false) runs in the same step.
    if (!next_start_check_ || now >= *next_start_check_) {
        next_start_check_ = now + std::chrono::seconds(1);
        start_directory_in_place();
        tell_units(false);
    }
    take_changes();
    if (suspects_due_ && now >= *suspects_due_ && !start_directory_lost_) {
        judge_suspects();
    }
    if (schedule_.sweep_due(now) && !start_directory_lost_) {
        sweep(now);
    }
    // A loss found above, by the check or by a failed watch, ends the wakeup; the schedule is
    // already stopped, so later wakeups return at the top.
    if (start_directory_lost_) {
        front_end_.show_notice(notice_title, *lost_notice_);
        return;
    }
    // Changes taken above may have made a station due that was not due at first.
    if (!station) {
        station = schedule_.next_visit(now, server_.current_station);
    }
    if (!station) {
        arm();
        return;
    }
    const HeldDirectory* start_directory = start_directory_ ? &*start_directory_ : nullptr;
    Visit visit;
    if (!watched()) {
        visit = visit_current_station(server_, paths_, log_, start_directory);
    } else if (const auto glance =
                   StationMailbox::glance(paths_[static_cast<std::size_t>(*station)]);
               glance != StationMailbox::Glance::idle) {
        // Looked at read-only first: an idle visit leaves no change for the watch to report.
        // A request that cannot be opened for update counts as found, and so does a mailbox its
        // station holds busy: it is looked at again at its next tick. A mailbox that is no
        // regular file is opened all the same, so that its refusal is told.
        if (glance != StationMailbox::Glance::busy) {
            visit = visit_current_station(server_, paths_, log_, start_directory);
        }
        // Pending and busy count as found; refused does not, whatever the visit itself set.
        visit.found_request = glance != StationMailbox::Glance::refused;
    }
    if (visit.start_directory_lost) {
        // start_directory_lost is set only when a held directory was passed, so start_directory_
        // is present here.
        lose_start_directory(start_directory_->fate());
        front_end_.show_notice(notice_title, *lost_notice_);
        return;
    }
    if (visit.unwritable_request) {
        tell_unwritable(*station);
    } else if (visit.found_request) {
        told_unwritable_.reset(static_cast<std::size_t>(*station));  // told again if it recurs
    }
    tell_failures(*station, visit);
    ++visits_;
    schedule_.visited(*station, visit.found_request, clock_());
    arm();
    // The notice comes last, after the mailbox is closed and the next wakeup is armed.
    if (visit.notice) {
        front_end_.show_notice(notice_title, *visit.notice);
    }
}

}  // namespace quorvel
