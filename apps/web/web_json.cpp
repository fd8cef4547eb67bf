/*
 * Turns the NetworkModel's tiles, log, status, unit listings and spool tails into the JSON that
 * the API answers with and the event stream carries. Most answers are built as nlohmann::json
 * values and written by dump(), which puts U+FFFD in place of invalid UTF-8 rather than failing.
 * The log is written by hand with append_json_string, which escapes text the same way. with_member
 * then splices that text into a dumped object without parsing it again. Each builder takes now
 * from its caller, so every age and duration in one answer is measured against the same instant.
 */
#include "web_json.hpp"

#include <chrono>
#include <string_view>

#include "protocol/error_code.hpp"
#include "text/station_text.hpp"

namespace quorvel::web {

namespace {

// The error_text given for a request asked as dkboot and served as dkboot, where no error code can
// be read.
constexpr const char* unknown_application = "signature de l'application non trouvée dans nr3.dat";

long long milliseconds(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// A time of the steady clock as seconds since 1970, by its distance from now.
long long epoch_seconds(Clock::time_point now, Clock::time_point at) {
    // The steady clock has no calendar, so the age of at (now - at) is taken off the system
    // clock's present time. Example: an at 5 s before now gives the system time of 5 s ago. An at
    // later than now gives a time ahead of the present.
    const auto wall = std::chrono::system_clock::now() -
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(now - at);
    return std::chrono::duration_cast<std::chrono::seconds>(wall.time_since_epoch()).count();
}

}  // namespace

nlohmann::json last_request_json(const Tile& tile, Clock::time_point now) {
    nlohmann::json last = {{"command", tile.last_command},
                           {"served_as", tile.last_served_as},
                           {"age_ms", milliseconds(now - tile.last_at)}};
    // A request asked as dkboot and served as dkboot is taken for one that got no reply: error is
    // null, and failed is true whatever last_error holds.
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
    // A code that has no words of its own still gets a text naming its number, e.g. "erreur 57".
    // Code 0 with no words keeps an empty text.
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
    // open_files is the count of held files, the same as the length of the opened array built
    // below.
    json["open_files"] = tile.opened.size();
    json["opened"] = nlohmann::json::array();
    for (const HeldFile& file : tile.opened) {
        json["opened"].push_back({{"number", file.number}, {"name", file.name}});
    }
    // last is null until the tile has seen a request. pending_ms and problem appear only when set,
    // so a reader must test whether they are present.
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
    // One tile per station, first_station to last_station both included, in station order.
    for (int station = NetworkModel::first_station; station <= NetworkModel::last_station;
         ++station) {
        json.push_back(tile_json(model, station, now));
    }
    return json;
}

std::string log_lines_text(const NetworkModel& model, unsigned long long after, std::size_t max) {
    std::string text = "[";
    for (const LogEntry& entry : model.log_after(after, max)) {
        // Anything past the opening bracket means an entry has been written, so each entry but the
        // first is preceded by a comma.
        if (text.size() > 1) {
            text += ',';
        }
        text += "{\"id\":";
        text += std::to_string(entry.id);
        text += ",\"text\":";
        // Escaped as dump() would do it, so this hand-written array reads the same as one built
        // with nlohmann::json.
        append_json_string(text, entry.text);
        text += '}';
    }
    text += ']';
    return text;
}

std::string log_text(const NetworkModel& model, unsigned long long after, std::size_t max) {
    // The ids go through dump(), and the lines array, already text, is joined to them by
    // with_member, so the lines are never parsed back into a json value.
    const nlohmann::json ids = {{"last_id", model.last_log_id()},
                                {"cleared_after", model.cleared_after()}};
    return with_member(dump(ids), "lines", log_lines_text(model, after, max));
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
    // Uptime counts whole seconds since the model started; duration_cast truncates any fraction.
    json["uptime_seconds"] =
        std::chrono::duration_cast<std::chrono::seconds>(now - model.started()).count();
    json["requests_served"] = model.requests_served();
    json["clients"] = facts.clients;
    json["events_dropped"] = facts.events_dropped;
    json["log_last_id"] = model.last_log_id();
    json["log_lines_lost"] = model.log_lines_lost();
    const LastPrint& print = model.last_print();
    // A station of 0 means no print yet and is sent as null. Otherwise the print's time is given
    // as seconds since 1970 through epoch_seconds.
    json["last_print"] =
        print.station == 0
            ? nlohmann::json(nullptr)
            : nlohmann::json{{"station", print.station}, {"time", epoch_seconds(now, print.at)}};
    if (with_history) {
        // requests_per_second is present only when with_history is set; otherwise the key is
        // absent.
        json["requests_per_second"] = model.rate_history(now);
    }
    return json;
}

nlohmann::json unit_json(char unit, const std::string& directory, const std::string& after,
                         const std::optional<UnitPage>& page) {
    nlohmann::json json;
    json["unit"] = std::string(1, unit);
    json["directory"] = directory;
    // When page is empty, readable is false, total is 0, truncated is false and files stays an
    // empty array.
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
        // next_after is the key of the last file shown, so asking after it starts the next page.
        // It is left out when no more files follow or when the page holds no files.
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
        // A line ends at a CR or an LF. Example: "a\r\nb\rc\n" gives "a", "b", "c", with no empty
        // line after the final LF because the loop stops once rest is empty. "a\r\rb" gives "a",
        // "", "b". A last line without an ending is kept.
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

namespace {

// The UTF-8 sequence that starts at text[at]: its length when whole and well formed (Unicode's
// table of well-formed byte sequences), else the length of its longest start that could have
// gone on (at least 1), which stands for one U+FFFD.
struct Utf8Run {
    std::size_t length = 1;
    bool whole = false;
};

// Checks the lead byte against the ranges that can start a sequence, narrows the second byte's
// range for E0, ED, F0 and F4, then checks each following byte. Example: E0 80 fails at the second
// byte (below A0) and returns length 1, so E0 becomes one U+FFFD and 80 is read next on its own.
// E2 82 at the very end of text returns length 2, not whole, which gives one U+FFFD for both
// bytes.
Utf8Run utf8_run_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        second_low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong form
        second_high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        second_low = lead == 0xF0 ? 0x90 : 0x80;
        second_high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF cannot start a sequence: length 1, not whole.
        return {};
    }
    std::size_t i = 1;
    // The size test keeps byte(i) inside text when a sequence is cut off at its end.
    for (; i < length && at + i < text.size(); ++i) {
        const unsigned char low = i == 1 ? second_low : 0x80;
        const unsigned char high = i == 1 ? second_high : 0xBF;
        if (byte(i) < low || byte(i) > high) {
            return {i, false};
        }
    }
    return {i, i == length};
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            const Utf8Run run = utf8_run_at(text, at);
            // A whole sequence is copied as it is. Anything else becomes the three bytes of
            // U+FFFD, and at moves past every byte that run covered.
            out += run.whole ? text.substr(at, run.length) : std::string_view("\xEF\xBF\xBD");
            at += run.length;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    constexpr char digits[] = "0123456789abcdef";
                    out += "\\u00";
                    out += digits[c >> 4];
                    out += digits[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
                break;
        }
        ++at;
    }
    out += '"';
}

std::string with_member(std::string_view object_text, std::string_view key,
                        std::string_view value_text) {
    std::string text = "{";
    append_json_string(text, key);
    text += ':';
    text += value_text;
    // object_text must start with "{"; substr(1) throws std::out_of_range on an empty view.
    // Example: "{}" gives {"key":V} with no comma, and {"a":1} gives {"key":V,"a":1}.
    const std::string_view rest = object_text.substr(1);  // after the "{"
    if (rest != "}") {
        text += ',';
    }
    text += rest;
    return text;
}

}  // namespace quorvel::web
