#include "disk/logical_file_table.hpp"

namespace quorvel {

LogicalFile* LogicalFileTable::open_file(std::uint8_t number) {
    LogicalFile& entry = slots_[number];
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
}

}  // namespace quorvel
