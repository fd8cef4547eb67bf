/*
 * Converts a time to local calendar fields through the thread-safe call each host has: localtime_s
 * on Windows, localtime_r elsewhere.
 */
#include "host/local_time.hpp"

namespace quorvel {

std::optional<std::tm> local_calendar_time(std::time_t time) {
    std::tm fields{};
#ifdef _WIN32
    if (::localtime_s(&fields, &time) != 0) {
        return std::nullopt;
    }
#else
    if (::localtime_r(&time, &fields) == nullptr) {
        return std::nullopt;
    }
#endif
    return fields;
}

}  // namespace quorvel
