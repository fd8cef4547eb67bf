// One thread, one loop: the service cycle's wakeups (a time and a watched descriptor), the
// operator's commands on stdin and the termination signals.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvel {

struct EventLoopHandlers {
    // When the service cycle wants to run next (nullopt: not at any time).
    std::function<std::optional<std::chrono::steady_clock::time_point>()> wakeup;
    // A descriptor (POSIX) or an event HANDLE (Windows) whose readiness also wakes the service
    // cycle (nullopt: none).
    std::function<std::optional<std::intptr_t>()> watched_descriptor;
    std::function<void()> on_wake;
    // A command line from stdin; returns false to end the loop.
    std::function<bool(const std::string&)> on_command;
    // SIGINT or SIGTERM; the loop ends after it.
    std::function<void()> on_terminate;
    // A descriptor with output waiting for its reader (-1: none), and what to do once it takes
    // more; the loop watches it alongside the rest and never waits on it alone.
    std::function<int()> pending_output_fd;
    std::function<void()> on_output_ready;
};

// SIGINT and SIGTERM are noted from here on and end the loop once it runs. Call it first
// thing, so that a signal during start-up closes the server like the close command.
void install_signal_handlers();

// How the loop ended: by a command or a signal, or because the host failed its wait (then
// reason holds the host's words).
struct LoopEnd {
    bool failed = false;
    std::string reason;
};

// Runs until a command or a signal ends it, or until the host's wait fails. Sleeps until the
// wakeup time, a ready watched descriptor, a command or a signal. Whatever ends it, the caller
// runs the shut-down after it.
LoopEnd run_event_loop(const EventLoopHandlers& handlers);

}  // namespace quorvel
