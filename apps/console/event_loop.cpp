/*
 * Steps shared by the POSIX and Windows loops: CommandInput cuts incoming bytes into lines for
 * on_command, and wake_if_due runs on_wake when the watch fired or the wakeup time has passed.
 */
#include "loop_steps.hpp"

#include <chrono>

namespace quorvel {

bool CommandInput::take(std::string_view bytes, const EventLoopHandlers& handlers) {
    pending_.append(bytes);
    std::size_t end;
    // Bytes after the last '\n' stay in pending_ until a later take completes their line.
    while ((end = pending_.find('\n')) != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // A false from on_command stops at once; later lines stay pending.
        if (!handlers.on_command(line)) {
            return false;
        }
    }
    return true;
}

void wake_if_due(const EventLoopHandlers& handlers, std::optional<std::intptr_t> ready_watch) {
    const bool watch_ready = ready_watch && handlers.watched_descriptor() == ready_watch;
    const auto due = handlers.wakeup();
    if (watch_ready || (due && std::chrono::steady_clock::now() >= *due)) {
        handlers.on_wake();
    }
}

}  // namespace quorvel
