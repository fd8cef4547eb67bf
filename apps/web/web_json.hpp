// The JSON the API answers and the event stream carries, built from the model.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "network_model.hpp"
#include "unit_files.hpp"
#include "unit_listing.hpp"

namespace quorvel::web {

nlohmann::json tile_json(const NetworkModel& model, int station, Clock::time_point now);
nlohmann::json stations_json(const NetworkModel& model, Clock::time_point now);
nlohmann::json log_json(const NetworkModel& model, unsigned long long after, std::size_t max);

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

}  // namespace quorvel::web
