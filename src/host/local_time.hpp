// The host's local calendar time: the host's time zone and daylight-saving rules apply.
#pragma once

#include <ctime>
#include <optional>

namespace quorvel {

// The local calendar fields of a time; nullopt when the host cannot convert it.
std::optional<std::tm> local_calendar_time(std::time_t time);

}  // namespace quorvel
