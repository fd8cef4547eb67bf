// The task-code table: which network and application task codes run which command.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "exchange/request.hpp"
#include "server/server_state.hpp"

namespace quorvel {

// Runs one command; the table hands each family's handler its part of the state.
using Handler = void (*)(Request&, ServerState&);

struct TaskEntry {
    std::uint8_t network_code;
    std::optional<std::uint8_t> application_code;  // only read under network code 9
    std::string_view command;
    Handler handler;
};

std::span<const TaskEntry> task_table();

// The entry for a pair of task codes in table, or nullptr when the codes take the unknown path.
const TaskEntry* find_task(std::span<const TaskEntry> table, std::uint8_t network_code,
                           std::uint8_t application_code);

}  // namespace quorvel
