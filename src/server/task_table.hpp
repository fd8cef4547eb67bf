// The task-code table: which network and application task codes run which command.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "exchange/request.hpp"

namespace quorvel {

inline constexpr std::uint8_t network_task_boot = 0x00;
inline constexpr std::uint8_t network_task_disk_emulation = 0x08;
inline constexpr std::uint8_t network_task_application = 0x09;

struct TaskEntry {
    std::uint8_t network_code;
    std::optional<std::uint8_t> application_code;  // only read under network code 9
    std::string_view command;
    Handler handler;
};

std::span<const TaskEntry> task_table();

// The entry for a pair of task codes, or nullptr when the codes take the unknown path.
const TaskEntry* find_task(std::uint8_t network_code, std::uint8_t application_code);

}  // namespace quorvel
