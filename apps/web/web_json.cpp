#include "web_json.hpp"

#include <chrono>
#include <string_view>

#include "host/local_time.hpp"
#include "protocol/error_code.hpp"
#include "text/station_text.hpp"

namespace quorvel::web {

namespace {

long long milliseconds(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

std::string local_text(std::time_t time) {
    const auto fields = local_calendar_time(time);
    if (!fields) {
        return "";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", fields->tm_year + 1900,
                  fields->tm_mon + 1, fields->tm_mday, fields->tm_hour, fields->tm_min);
    return text;
}

}  // namespace

std::string error_words(std::uint8_t code) {
    switch (static_cast<ErrorCode>(code)) {
        case ErrorCode::none:
            return "";
        case ErrorCode::unit:
            return "unité inconnue";
        case ErrorCode::end_of_catalogue:
            return "fin du catalogue";
        case ErrorCode::not_found:
            return "fichier introuvable";
        case ErrorCode::no_slot:
            return "plus de numéro de fichier libre";
        case ErrorCode::not_open:
            return "fichier non ouvert";
        case ErrorCode::end_of_file:
            return "fin de fichier";
        case ErrorCode::not_record_file:
            return "pas un fichier d'enregistrements";
        case ErrorCode::buffer_too_small:
            return "tampon trop petit";
        case ErrorCode::too_long:
            return "demande trop longue";
        case ErrorCode::no_catalogue:
            return "pas de catalogue ouvert";
        case ErrorCode::printer:
            return "imprimante indisponible";
        case ErrorCode::no_record:
            return "enregistrement introuvable";
    }
    return "erreur " + std::to_string(code);
}

nlohmann::json tile_json(const NetworkModel& model, int station, Clock::time_point now) {
    const Tile& tile = model.tile(station);
    nlohmann::json json;
    json["station"] = station;
    json["state"] = tile_state_name(model.state(station, now));
    json["application"] = tile.application;
    json["served"] = tile.served;
    json["open_files"] = tile.open_files;
    if (tile.seen) {
        json["last"] = {{"command", tile.last_command},
                        {"error", tile.last_error},
                        {"error_name", std::string(error_name(tile.last_error))},
                        {"error_text", error_words(tile.last_error)},
                        {"age_ms", milliseconds(now - tile.last_at)}};
    } else {
        json["last"] = nullptr;
    }
    if (tile.pending_since) {
        json["pending_ms"] = milliseconds(now - *tile.pending_since);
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
    json["start_directory"] = status.start_directory;
    json["system_directory"] = status.system_directory;
    json["work_directory"] = status.work_directory;
    json["uptime_seconds"] =
        std::chrono::duration_cast<std::chrono::seconds>(now - model.started()).count();
    json["requests_served"] = model.requests_served();
    json["clients"] = facts.clients;
    json["events_dropped"] = facts.events_dropped;
    json["log_last_id"] = model.last_log_id();
    if (with_history) {
        json["requests_per_second"] = model.rate_history(now);
    }
    return json;
}

nlohmann::json unit_json(char unit, const std::string& directory,
                         const std::optional<std::vector<UnitFile>>& files, std::size_t max) {
    nlohmann::json json;
    json["unit"] = std::string(1, unit);
    json["directory"] = directory;
    json["readable"] = files.has_value();
    json["files"] = nlohmann::json::array();
    if (files) {
        for (const UnitFile& file : *files) {
            json["files"].push_back({{"name", file.name},
                                     {"size", file.size},
                                     {"modified", static_cast<long long>(file.modified)},
                                     {"modified_text", local_text(file.modified)}});
        }
    }
    json["truncated"] = files && files->size() >= max;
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
