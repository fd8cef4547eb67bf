// One thread, one loop: the 5 ms cycle timer, the operator's commands on stdin and the
// termination signals.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace quorvel {

struct EventLoopHandlers {
    std::function<bool()> timer_running;
    std::function<void()> on_tick;
    // A command line from stdin; returns false to end the loop.
    std::function<bool(const std::string&)> on_command;
    // SIGINT or SIGTERM; the loop ends after it.
    std::function<void()> on_terminate;
    // A descriptor with output waiting for its reader (-1: none), and what to do once it takes
    // more; the loop watches it alongside the rest and never waits on it alone.
    std::function<int()> pending_output_fd;
    std::function<void()> on_output_ready;
};

inline constexpr std::chrono::microseconds cycle_period{5000};

// SIGINT and SIGTERM are noted from here on and end the loop once it runs. Call it first
// thing, so that a signal during start-up closes the server like the close command.
void install_signal_handlers();

// Runs until a command or a signal ends it. A tick that runs late is not made up: the next one
// comes one period after it.
void run_event_loop(const EventLoopHandlers& handlers);

}  // namespace quorvel
