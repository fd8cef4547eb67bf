#include "web_json.hpp"

#include <chrono>
#include <string_view>

#include "protocol/error_code.hpp"
#include "text/station_text.hpp"

namespace quorvel::web {

namespace {

constexpr const char* unknown_application = "signature de l'application non trouvée dans nr3.dat";

long long milliseconds(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// A time of the steady clock as seconds since 1970, by its distance from now.
long long epoch_seconds(Clock::time_point now, Clock::time_point at) {
    const auto wall = std::chrono::system_clock::now() -
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(now - at);
    return std::chrono::duration_cast<std::chrono::seconds>(wall.time_since_epoch()).count();
}

}  // namespace

nlohmann::json last_request_json(const Tile& tile, Clock::time_point now) {
    nlohmann::json last = {{"command", tile.last_command},
                           {"served_as", tile.last_served_as},
                           {"age_ms", milliseconds(now - tile.last_at)}};
    if (tile.last_command == "dkboot" && tile.last_served_as == "dkboot") {
        // No reply at all: byte 65 holds what the station left there, not an error code.
        last["error"] = nullptr;
        last["error_name"] = "";
        last["error_text"] = unknown_application;
        last["failed"] = true;
        return last;
    }
    last["error"] = tile.last_error;
    last["error_name"] = std::string(error_name(tile.last_error));
    std::string words(error_words(tile.last_error));
    if (words.empty() && tile.last_error != 0) {
        words = "erreur " + std::to_string(tile.last_error);
    }
    last["error_text"] = std::move(words);
    last["failed"] = is_failure(tile.last_error);
    return last;
}

nlohmann::json tile_json(const NetworkModel& model, int station, Clock::time_point now) {
    const Tile& tile = model.tile(station);
    nlohmann::json json;
    json["station"] = station;
    json["state"] = tile_state_name(model.state(station, now));
    json["application"] = tile.application;
    json["served"] = tile.served;
    json["open_files"] = tile.opened.size();
    json["opened"] = nlohmann::json::array();
    for (const HeldFile& file : tile.opened) {
        json["opened"].push_back({{"number", file.number}, {"name", file.name}});
    }
    json["last"] = tile.seen ? last_request_json(tile, now) : nlohmann::json(nullptr);
    if (tile.pending_since) {
        json["pending_ms"] = milliseconds(now - *tile.pending_since);
    }
    if (!tile.problem.empty()) {
        json["problem"] = tile.problem;
    }
    return json;
}

nlohmann::json stations_json(const NetworkModel& model, Clock::time_point now) {
    nlohmann::json json = nlohmann::json::array();
    for (int station = NetworkModel::first_station; station <= NetworkModel::last_station;
         ++station) {
        json.push_back(tile_json(model, station, now));
    }
    return json;
}

nlohmann::json log_json(const NetworkModel& model, unsigned long long after, std::size_t max) {
    nlohmann::json lines = nlohmann::json::array();
    for (const LogEntry& entry : model.log_after(after, max)) {
        lines.push_back({{"id", entry.id}, {"text", entry.text}});
    }
    return {{"last_id", model.last_log_id()},
            {"cleared_after", model.cleared_after()},
            {"lines", std::move(lines)}};
}

nlohmann::json status_json(const NetworkModel& model, const ServerFacts& facts,
                           Clock::time_point now, bool with_history) {
    const NetworkStatus& status = model.status();
    nlohmann::json json;
    json["version"] = facts.version;
    json["mode"] = status.mode;
    json["status_line"] = status.text;
    json["polling_for_good"] = status.polling_for_good;
    json["fallback_reason"] = model.fallback_reason();
    json["start_directory"] = status.start_directory;
    json["system_directory"] = status.system_directory;
    json["work_directory"] = status.work_directory;
    json["uptime_seconds"] =
        std::chrono::duration_cast<std::chrono::seconds>(now - model.started()).count();
    json["requests_served"] = model.requests_served();
    json["clients"] = facts.clients;
    json["events_dropped"] = facts.events_dropped;
    json["log_last_id"] = model.last_log_id();
    json["log_lines_lost"] = model.log_lines_lost();
    const LastPrint& print = model.last_print();
    json["last_print"] =
        print.station == 0
            ? nlohmann::json(nullptr)
            : nlohmann::json{{"station", print.station}, {"time", epoch_seconds(now, print.at)}};
    if (with_history) {
        json["requests_per_second"] = model.rate_history(now);
    }
    return json;
}

nlohmann::json unit_json(char unit, const std::string& directory, const std::string& after,
                         const std::optional<UnitPage>& page) {
    nlohmann::json json;
    json["unit"] = std::string(1, unit);
    json["directory"] = directory;
    json["readable"] = page.has_value();
    json["after"] = name_key(after);
    json["files"] = nlohmann::json::array();
    json["total"] = page ? page->total : 0;
    json["truncated"] = page && page->more;
    if (page) {
        for (const UnitFile& file : page->files) {
            json["files"].push_back({{"name", shown_name(file.name)},
                                     {"key", name_key(file.name)},
                                     {"size", file.size},
                                     {"modified", static_cast<long long>(file.modified)}});
        }
        if (page->more && !page->files.empty()) {
            json["next_after"] = name_key(page->files.back().name);
        }
    }
    return json;
}

nlohmann::json spool_json(const SpoolTail& tail) {
    nlohmann::json lines = nlohmann::json::array();
    std::string_view rest = tail.bytes;
    while (!rest.empty()) {
        const auto end = rest.find_first_of("\r\n");
        lines.push_back(station_text(rest.substr(0, end)));
        if (end == std::string_view::npos) {
            break;
        }
        // A CR LF pair ends one line.
        const bool pair = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
        rest.remove_prefix(end + (pair ? 2 : 1));
    }
    return {{"size", tail.size}, {"cut", tail.cut}, {"lines", std::move(lines)}};
}

std::string dump(const nlohmann::json& json) {
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quorvel::web
