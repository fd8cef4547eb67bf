/*
 * POSIX: localtime_r fills the caller's fields instead of storage shared between threads.
 */
#include "host/local_time.hpp"

namespace quorvel {

std::optional<std::tm> local_calendar_time(std::time_t time) {
    std::tm fields{};
    if (::localtime_r(&time, &fields) == nullptr) {
        return std::nullopt;
    }
    return fields;
}

}  // namespace quorvel
