// What the page shows, built on the web console's thread from the server's events: one tile per
// station, the EventLog's last lines, requests a second over ten minutes and the server's
// status. Every time comes from the caller, so that it runs on any clock.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web_event.hpp"

namespace quorvel::web {

enum class TileState { never_seen, idle, pending, served, stuck };

// "never-seen", "idle", "pending", "served", "stuck".
const char* tile_state_name(TileState state);

struct Tile {
    int station = 0;
    bool seen = false;  // a request of this station was served
    Clock::time_point last_at{};
    std::string last_command;
    std::string last_served_as;  // a boot that found its application was served as "chbin"
    std::uint8_t last_error = 0;
    std::string application;
    long long served = 0;
    std::vector<HeldFile> opened;
    // The first look that found a request waiting since the last one served.
    std::optional<Clock::time_point> pending_since;
    bool stuck_told = false;  // the tile was marked changed when its wait turned stuck
    // What the server told of this station's mailbox since its last request served (a status
    // line naming it: "p10.nr3 porte une requête, mais le serveur ne peut pas y écrire ...").
    std::string problem;
};

// What may have changed on disk, for the page to read again.
struct FilesChanged {
    bool unit_a = false;
    bool unit_b = false;
    bool spool = false;
    bool any() const { return unit_a || unit_b || spool; }
};

// The last print: which station, when.
struct LastPrint {
    int station = 0;  // 0: none since the start
    Clock::time_point at{};
};

struct LogEntry {
    unsigned long long id = 0;  // 1, 2, ... for the run; a cleared log keeps counting
    std::string text;
};

class NetworkModel {
  public:
    static constexpr int first_station = 1;
    static constexpr int last_station = 31;
    static constexpr std::size_t log_capacity = 4000;
    static constexpr int history_seconds = 600;
    // A station served within this time shows as served, then as idle.
    static constexpr std::chrono::seconds recent{5};
    // Waiting longer than two rotations of 31 stations of 5 ms: stuck.
    static constexpr std::chrono::milliseconds stuck_after{2 * 31 * 5};

    explicit NetworkModel(Clock::time_point started);

    void apply(const WebEvent& event);
    // What a look at the station's mailbox found at now; a wait that turned stuck marks the tile
    // changed once.
    void note_pending(int station, bool pending, Clock::time_point now);
    // A unit or the spool changed outside the requests served (the periodic look).
    void note_files_changed(const FilesChanged& changed);

    TileState state(int station, Clock::time_point now) const;
    const Tile& tile(int station) const { return tiles_[static_cast<std::size_t>(station)]; }

    // At most max entries with an id above after, oldest first.
    struct LogRange {
        std::deque<LogEntry>::const_iterator first;
        std::deque<LogEntry>::const_iterator last;
        auto begin() const { return first; }
        auto end() const { return last; }
        std::size_t size() const { return static_cast<std::size_t>(last - first); }
        const LogEntry& front() const { return *first; }
        const LogEntry& back() const { return *(last - 1); }
    };
    LogRange log_after(unsigned long long after, std::size_t max) const;
    unsigned long long last_log_id() const { return next_log_id_ - 1; }
    // The id of the last clear of the log (0: never cleared).
    unsigned long long cleared_after() const { return cleared_after_; }

    // Requests served in each of the last history_seconds whole seconds before now, oldest
    // first; the second now is in is not complete and is left out.
    std::vector<unsigned> rate_history(Clock::time_point now) const;

    const NetworkStatus& status() const { return status_; }
    // The status line that came with the fall-back to polling for good ("" before it).
    const std::string& fallback_reason() const { return fallback_reason_; }
    const LastPrint& last_print() const { return last_print_; }
    // Log lines the server's queue could not take (their ids are skipped).
    unsigned long long log_lines_lost() const { return log_lines_lost_; }
    Clock::time_point started() const { return started_; }
    long long requests_served() const { return requests_served_; }

    // The stations whose tile changed since the last call.
    std::vector<int> take_changed();
    // The units and the spool that may have changed since the last call.
    FilesChanged take_files_changed();

  private:
    long long second_of(Clock::time_point at) const;
    void count_request(Clock::time_point at);
    void mark_changed(int station);
    // The units a request that changes files changed, by the files its station held before it
    // and holds after it.
    void note_units_changed(std::string_view command, const std::vector<HeldFile>& before,
                            const std::vector<HeldFile>& after);

    Clock::time_point started_;
    std::array<Tile, 32> tiles_{};
    std::array<bool, 32> changed_{};
    std::deque<LogEntry> log_;
    unsigned long long next_log_id_ = 1;
    unsigned long long cleared_after_ = 0;
    std::array<unsigned, history_seconds> per_second_{};
    long long latest_second_ = 0;
    NetworkStatus status_;
    std::string fallback_reason_;
    LastPrint last_print_;
    FilesChanged files_changed_;
    unsigned long long log_lines_lost_ = 0;
    long long requests_served_ = 0;
};

}  // namespace quorvel::web
