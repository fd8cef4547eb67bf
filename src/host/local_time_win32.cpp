/*
 * Windows: localtime_s fills the caller's fields and returns nonzero when it fails.
 */
#include "host/local_time.hpp"

namespace quorvel {

std::optional<std::tm> local_calendar_time(std::time_t time) {
    std::tm fields{};
    if (::localtime_s(&fields, &time) != 0) {
        return std::nullopt;
    }
    return fields;
}

}  // namespace quorvel
