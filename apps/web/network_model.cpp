#include "network_model.hpp"

#include <algorithm>
#include <type_traits>

namespace quorvel::web {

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
                if (request.station < first_station || request.station > last_station) {
                    return;
                }
                Tile& tile = tiles_[static_cast<std::size_t>(request.station)];
                tile.seen = true;
                tile.last_at = e.at;
                tile.last_command = std::string(request.command);
                tile.last_error = request.error;
                tile.application = request.application;
                tile.open_files = request.open_files;
                tile.served += 1;
                tile.pending_since.reset();
                mark_changed(request.station);
                count_request(e.at);
            } else if constexpr (std::is_same_v<T, LogLineEvent>) {
                log_.push_back(LogEntry{next_log_id_++, e.line});
                if (log_.size() > log_capacity) {
                    log_.pop_front();
                }
            } else if constexpr (std::is_same_v<T, LogClearedEvent>) {
                log_.clear();
                cleared_after_ = next_log_id_ - 1;
            } else {
                status_ = e;
            }
        },
        event);
}

void NetworkModel::note_pending(int station, bool pending, Clock::time_point now) {
    if (station < first_station || station > last_station) {
        return;
    }
    Tile& tile = tiles_[static_cast<std::size_t>(station)];
    if (pending && !tile.pending_since) {
        tile.pending_since = now;
        mark_changed(station);
    } else if (!pending && tile.pending_since) {
        tile.pending_since.reset();
        mark_changed(station);
    }
}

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

std::vector<LogEntry> NetworkModel::log_after(unsigned long long after, std::size_t max) const {
    std::vector<LogEntry> entries;
    const auto first = std::upper_bound(
        log_.begin(), log_.end(), after,
        [](unsigned long long id, const LogEntry& entry) { return id < entry.id; });
    // The newest max entries when more are there: a reader far behind skips the oldest.
    const auto available = static_cast<std::size_t>(log_.end() - first);
    const auto skip = available > max ? available - max : 0;
    for (auto it = first + static_cast<std::ptrdiff_t>(skip); it != log_.end(); ++it) {
        entries.push_back(*it);
    }
    return entries;
}

long long NetworkModel::second_of(Clock::time_point at) const {
    return std::chrono::duration_cast<std::chrono::seconds>(at - started_).count();
}

void NetworkModel::count_request(Clock::time_point at) {
    requests_served_ += 1;
    const long long second = second_of(at);
    if (second < 0 || second <= latest_second_ - history_seconds) {
        return;  // older than the history
    }
    // The seconds between the last one counted and this one held counts of ten minutes ago.
    for (long long s = std::max(latest_second_ + 1, second - history_seconds + 1); s <= second;
         ++s) {
        per_second_[static_cast<std::size_t>(s % history_seconds)] = 0;
    }
    latest_second_ = std::max(latest_second_, second);
    per_second_[static_cast<std::size_t>(second % history_seconds)] += 1;
}

std::vector<unsigned> NetworkModel::rate_history(Clock::time_point now) const {
    std::vector<unsigned> counts;
    counts.reserve(history_seconds);
    const long long current = second_of(now);
    for (long long second = current - history_seconds; second < current; ++second) {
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
