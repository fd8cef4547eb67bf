/*
 * NetworkModel folds the server's WebEvents into per-station tiles, a bounded log with ids that
 * keep counting for the whole run, a 600-slot ring of per-second request counts, and the latest
 * status. Each change sets a flag: a tile's station in changed_, a unit or the spool in
 * files_changed_. The page drains these flags with take_changed and take_files_changed, and each
 * call resets them. Every time is passed in by the caller; seconds are counted from the start time
 * given to the constructor.
 */
#include "network_model.hpp"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <utility>

#include "host/directory_watch.hpp"

namespace quorvel::web {

namespace {

// Requests that may change a unit's files; a print changes the spool.
bool changes_files(std::string_view command) {
    // supenr appears here but not in note_units_changed's branches, so a request with it marks
    // both units.
    return command == "crefi" || command == "ecrfi" || command == "ferfi" || command == "supfi" ||
           command == "supenr";
}

// The station whose mailbox ("pNN.nr3") a status line names, or 0.
int station_named(std::string_view text) {
    // Each occurrence of the suffix is tried in turn. In "service: p10.nr3 porte ...", ".nr3" is
    // at index 12, the candidate is substr(9, 7) = "p10.nr3", and text[8] is a space, so it counts
    // as standing alone.
    constexpr std::string_view suffix = ".nr3";
    for (auto at = text.find(suffix); at != std::string_view::npos;
         at = text.find(suffix, at + 1)) {
        if (at < 3) {
            continue;
        }
        const int station = mailbox_station(text.substr(at - 3, 3 + suffix.size()));
        // The name must start the text or follow a space or a slash, so a longer word ending in
        // the same characters does not count.
        const bool alone = at == 3 || text[at - 4] == ' ' || text[at - 4] == '/';
        if (station != 0 && alone) {
            return station;
        }
    }
    return 0;
}

}  // namespace

const char* tile_state_name(TileState state) {
    switch (state) {
        case TileState::never_seen:
            return "never-seen";
        case TileState::idle:
            return "idle";
        case TileState::pending:
            return "pending";
        case TileState::served:
            return "served";
        case TileState::stuck:
            return "stuck";
    }
    return "idle";
}

// Tiles are indexed by station number, so slot 0 of the 32 is never used.
NetworkModel::NetworkModel(Clock::time_point started) : started_(started) {
    for (int station = first_station; station <= last_station; ++station) {
        tiles_[static_cast<std::size_t>(station)].station = station;
    }
}

void NetworkModel::apply(const WebEvent& event) {
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, RequestEvent>) {
                const ServedRequest& request = e.request;
                // Requests from stations outside 1 to 31 change nothing, not even the counts.
                if (request.station < first_station || request.station > last_station) {
                    return;
                }
                Tile& tile = tiles_[static_cast<std::size_t>(request.station)];
                tile.seen = true;
                tile.last_at = e.at;
                tile.last_command = std::string(request.command);
                tile.last_served_as = std::string(request.served_as);
                tile.last_error = request.error;
                tile.application = request.application;
                if (changes_files(request.command)) {
                    // This must run before tile.opened is overwritten, since it compares the files
                    // held before with those held after.
                    note_units_changed(request.command, tile.opened, request.opened);
                }
                tile.opened = request.opened;
                tile.served += 1;
                // A served request ends any wait, and a later wait can again be reported as stuck.
                tile.pending_since.reset();
                tile.stuck_told = false;
                tile.problem.clear();
                mark_changed(request.station);
                count_request(e.at);
                if (request.command == "imprim") {
                    files_changed_.spool = true;
                    last_print_ = LastPrint{request.station, e.at};
                }
            } else if constexpr (std::is_same_v<T, LogLineEvent>) {
                // Ids are assigned in arrival order, so log_ stays sorted by id, which log_after
                // relies on. Past 4000 entries the oldest is dropped.
                log_.push_back(LogEntry{next_log_id_++, e.line});
                if (log_.size() > log_capacity) {
                    log_.pop_front();
                }
            } else if constexpr (std::is_same_v<T, LogClearedEvent>) {
                log_.clear();
                // Ids keep counting after a clear; cleared_after_ is the last id given out, so a
                // reader can tell its lines are gone.
                cleared_after_ = next_log_id_ - 1;
            } else if constexpr (std::is_same_v<T, LogGapEvent>) {
                // The lost lines' ids are skipped, so a reader sees a gap in the ids rather than
                // reused numbers.
                next_log_id_ += e.lines;
                log_lines_lost_ += e.lines;
            } else {
                // The remaining alternative is a status update. An empty text keeps the previous
                // line, so the old text is moved out and put back when needed.
                const bool new_line = !e.text.empty();
                const std::string last_line = std::move(status_.text);
                status_ = e;
                if (!new_line) {
                    status_.text = last_line;
                }
                // Only the first status that reports polling for good, while fallback_reason_ is
                // still empty, sets the reason.
                if (e.polling_for_good && fallback_reason_.empty()) {
                    fallback_reason_ = status_.text;
                }
                // A status line naming a mailbox becomes that tile's problem, until its next
                // served request clears it.
                if (const int station = new_line ? station_named(e.text) : 0; station != 0) {
                    std::string_view problem = e.text;
                    constexpr std::string_view service = "service: ";
                    if (problem.rfind(service, 0) == 0) {
                        problem.remove_prefix(service.size());
                    }
                    tiles_[static_cast<std::size_t>(station)].problem = std::string(problem);
                    mark_changed(station);
                }
            }
        },
        event);
}

// Only changes of state mark the tile: a wait starting, a wait ending, and a wait passing
// stuck_after (310 ms), the last only once per wait thanks to stuck_told. A repeated report of the
// same state changes nothing.
void NetworkModel::note_pending(int station, bool pending, Clock::time_point now) {
    if (station < first_station || station > last_station) {
        return;
    }
    Tile& tile = tiles_[static_cast<std::size_t>(station)];
    if (pending && !tile.pending_since) {
        tile.pending_since = now;
        tile.stuck_told = false;
        mark_changed(station);
    } else if (!pending && tile.pending_since) {
        tile.pending_since.reset();
        mark_changed(station);
    } else if (pending && !tile.stuck_told && now - *tile.pending_since > stuck_after) {
        tile.stuck_told = true;
        mark_changed(station);
    }
}

void NetworkModel::note_units_changed(std::string_view command, const std::vector<HeldFile>& before,
                                      const std::vector<HeldFile>& after) {
    // The files the request changed: a write's among those still held; a creation's or a
    // close's, the one held after and not before, or before and not after. A removal names no
    // held file: either unit.
    const auto held = [](const std::vector<HeldFile>& files, const HeldFile& file) {
        return std::any_of(files.begin(), files.end(),
                           [&](const HeldFile& each) { return each.number == file.number; });
    };
    // Points into before and after, which outlive this call.
    std::vector<const HeldFile*> changed;
    // A write changes a file it still holds, so every file held afterwards is a candidate.
    if (command == "ecrfi") {
        for (const HeldFile& file : after) {
            changed.push_back(&file);
        }
    } else if (command == "crefi" || command == "ferfi") {
        for (const HeldFile& file : after) {
            if (!held(before, file)) {
                changed.push_back(&file);
            }
        }
        for (const HeldFile& file : before) {
            if (!held(after, file)) {
                changed.push_back(&file);
            }
        }
    }
    // No file to go by, as for a removal or a difference that cannot be found, marks both units.
    if (changed.empty()) {
        files_changed_.unit_a = files_changed_.unit_b = true;
        return;
    }
    for (const HeldFile* file : changed) {
        // The unit comes from the name's "A:" or "B:" prefix; the flags accumulate until
        // take_files_changed.
        files_changed_.unit_a |= file->name.rfind("A:", 0) == 0;
        files_changed_.unit_b |= file->name.rfind("B:", 0) == 0;
    }
}

void NetworkModel::note_files_changed(const FilesChanged& changed) {
    files_changed_.unit_a |= changed.unit_a;
    files_changed_.unit_b |= changed.unit_b;
    files_changed_.spool |= changed.spool;
}

FilesChanged NetworkModel::take_files_changed() {
    return std::exchange(files_changed_, FilesChanged{});
}

// A wait comes before everything else, even for a tile never served. Otherwise the tile shows
// served within 5 s of its last request, then idle.
TileState NetworkModel::state(int station, Clock::time_point now) const {
    const Tile& tile = this->tile(station);
    if (tile.pending_since) {
        return now - *tile.pending_since > stuck_after ? TileState::stuck : TileState::pending;
    }
    if (!tile.seen) {
        return TileState::never_seen;
    }
    return now - tile.last_at < recent ? TileState::served : TileState::idle;
}

NetworkModel::LogRange NetworkModel::log_after(unsigned long long after, std::size_t max) const {
    // The first entry with an id above after. For a log of ids 1 to 4000 with after = 10 and max =
    // 100, that is id 11; 3990 are available, 3890 are skipped, and ids 3901 to 4000 are returned.
    const auto first = std::upper_bound(
        log_.begin(), log_.end(), after,
        [](unsigned long long id, const LogEntry& entry) { return id < entry.id; });
    // The newest max entries when more are there: a reader far behind skips the oldest.
    const auto available = static_cast<std::size_t>(log_.end() - first);
    const auto skip = available > max ? available - max : 0;
    return {first + static_cast<std::ptrdiff_t>(skip), log_.end()};
}

long long NetworkModel::second_of(Clock::time_point at) const {
    return std::chrono::duration_cast<std::chrono::seconds>(at - started_).count();
}

// Every request adds to requests_served_, even one too old for the per-second history.
void NetworkModel::count_request(Clock::time_point at) {
    requests_served_ += 1;
    const long long second = second_of(at);
    // Seconds before the start, or 600 or more before the newest one counted, have no slot left.
    if (second < 0 || second <= latest_second_ - history_seconds) {
        return;  // older than the history
    }
    // The seconds between the last one counted and this one held counts of ten minutes ago.
    for (long long s = std::max(latest_second_ + 1, second - history_seconds + 1); s <= second;
         ++s) {
        per_second_[static_cast<std::size_t>(s % history_seconds)] = 0;
    }
    // A late request within the window still counts, but does not move latest_second_ back.
    latest_second_ = std::max(latest_second_, second);
    per_second_[static_cast<std::size_t>(second % history_seconds)] += 1;
}

std::vector<unsigned> NetworkModel::rate_history(Clock::time_point now) const {
    std::vector<unsigned> counts;
    counts.reserve(history_seconds);
    const long long current = second_of(now);
    // Covers seconds current - 600 to current - 1, oldest first.
    for (long long second = current - history_seconds; second < current; ++second) {
        // Only seconds still in the ring count. Those after latest_second_ had no requests, so
        // they are 0. With now at second 700 and latest 650, seconds 100 to 650 are read and 651
        // to 699 are 0.
        const bool kept =
            second >= 0 && second <= latest_second_ && second > latest_second_ - history_seconds;
        counts.push_back(kept ? per_second_[static_cast<std::size_t>(second % history_seconds)]
                              : 0);
    }
    return counts;
}

void NetworkModel::mark_changed(int station) {
    changed_[static_cast<std::size_t>(station)] = true;
}

// Stations come back in ascending order, each once, and their flags are cleared.
std::vector<int> NetworkModel::take_changed() {
    std::vector<int> stations;
    for (int station = first_station; station <= last_station; ++station) {
        if (changed_[static_cast<std::size_t>(station)]) {
            stations.push_back(station);
            changed_[static_cast<std::size_t>(station)] = false;
        }
    }
    return stations;
}

}  // namespace quorvel::web
