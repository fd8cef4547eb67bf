// The JSON the API answers and the event stream carries, built from the model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "network_model.hpp"
#include "unit_files.hpp"
#include "unit_listing.hpp"

namespace quorvel::web {

nlohmann::json tile_json(const NetworkModel& model, int station, Clock::time_point now);
nlohmann::json stations_json(const NetworkModel& model, Clock::time_point now);
// The log lines after `after` (the newest max), oldest first, as the text of a JSON array:
// [{"id":N,"text":"..."},...]. Written directly: a busy network sends a hundred lines a second.
std::string log_lines_text(const NetworkModel& model, unsigned long long after, std::size_t max);
// The log's answer: {"cleared_after":N,"last_id":N,"lines":[...]}.
std::string log_text(const NetworkModel& model, unsigned long long after, std::size_t max);

struct ServerFacts {
    std::string version;
    int clients = 0;
    unsigned long long events_dropped = 0;
};
nlohmann::json status_json(const NetworkModel& model, const ServerFacts& facts,
                           Clock::time_point now, bool with_history);

// A page of a unit's listing: each file's name as the operator reads it and its key (the name
// that gives the file's bytes back in a query: name=KEY, after=KEY); truncated when more files
// follow (next_after: the key to ask the next page with).
nlohmann::json unit_json(char unit, const std::string& directory, const std::string& after,
                         const std::optional<UnitPage>& page);
nlohmann::json spool_json(const SpoolTail& tail);

// Text for the wire: invalid UTF-8 (a host name of stray bytes) becomes U+FFFD, never an error.
std::string dump(const nlohmann::json& json);
// text as a JSON string, quotes included, appended to out exactly as dump() writes it: the same
// escapes, and each invalid UTF-8 sequence (its longest start that could have gone on) as one
// U+FFFD.
void append_json_string(std::string& out, std::string_view text);
// An object's text ("{...}", as dump() writes it) with "key":value_text as its first member.
std::string with_member(std::string_view object_text, std::string_view key,
                        std::string_view value_text);

}  // namespace quorvel::web
