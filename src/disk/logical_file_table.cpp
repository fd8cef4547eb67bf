/*
 * Looks up, hands out and clears logical file numbers, and builds the operator line for a full
 * table. A slot counts as taken while its optional HostFile holds a value, and told_full_ ties
 * full_table_line to empty so the line comes once per emptying.
 */
#include "disk/logical_file_table.hpp"

#include <cstdio>
#include <map>

#include "protocol/error_code.hpp"

namespace quorvel {

LogicalFile* LogicalFileTable::open_file(std::uint8_t number) {
    LogicalFile& entry = slots_[number];
    // Number 0 yields nullptr whatever its slot holds.
    return number != 0 && entry.file ? &entry : nullptr;
}

std::optional<std::uint8_t> LogicalFileTable::free_number() const {
    for (int number = 1; number < slot_count; ++number) {
        if (!slots_[static_cast<std::size_t>(number)].file) {
            return static_cast<std::uint8_t>(number);
        }
    }
    return std::nullopt;
}

void LogicalFileTable::empty() {
    for (auto& entry : slots_) {
        entry.file.reset();
    }
    told_full_ = false;
}

std::optional<std::string> LogicalFileTable::full_table_line() {
    if (told_full_ || free_number()) {
        return std::nullopt;
    }
    told_full_ = true;
    // Counts slots 1..255 by the station that opened them; std::map orders the line by station
    // number, so stations 3 and 7 give " 03 (200), 07 (55)".
    std::map<int, int> held;  // station, numbers it opened
    for (int number = 1; number < slot_count; ++number) {
        ++held[slots_[static_cast<std::size_t>(number)].station];
    }
    std::string line = "service: les " + std::to_string(slot_count - 1) +
                       " numéros logiques sont pris, les autres ouvertures reçoivent l'erreur " +
                       std::to_string(to_byte(ErrorCode::no_slot)) + "; postes qui en tiennent:";
    const char* separator = " ";
    for (const auto& [station, count] : held) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%s%02i (%i)", separator, station, count);
        line += entry;
        separator = ", ";
    }
    return line;
}

}  // namespace quorvel
