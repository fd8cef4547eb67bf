// The 5 ms service cycle's timer on Windows: a waitable timer that keeps its period. The
// high-resolution kind where the host has it (Windows 10 1803 and later); elsewhere an ordinary
// one, with the system timer raised to 1 ms for as long as it exists. SetTimer would clamp the
// period to 10 ms or more.
//
// Given a period, the timer goes on signalling every period after the time it was armed for,
// and arming it again for the very time it will signal next does nothing: a server that keeps
// its cycle arms it once, not at every tick (each arming is a round trip to the Wine server).
// The thread that waits on it tells it so (fired) each time a wait returns on it.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>

namespace quorvel {

class CycleTimer {
  public:
    using time_point = std::chrono::steady_clock::time_point;

    explicit CycleTimer(std::chrono::milliseconds period = std::chrono::milliseconds{0});
    ~CycleTimer();
    CycleTimer(const CycleTimer&) = delete;
    CycleTimer& operator=(const CycleTimer&) = delete;

    // Signals the handle at when (at once when it is past), then every period; nullopt: never.
    void arm(std::optional<time_point> when);
    // A wait has returned on the handle: the next signal is one period later.
    void fired();
    HANDLE handle() const { return handle_; }
    // How many times the timer was set since it was made: each is a round trip to the host.
    int settings() const { return settings_; }
    bool high_resolution() const { return high_resolution_; }

  private:
    HANDLE handle_ = nullptr;
    bool high_resolution_ = false;
    bool raised_period_ = false;
    std::chrono::milliseconds period_;
    int settings_ = 0;
    bool active_ = false;                    // armed since it was last cancelled
    std::optional<time_point> next_signal_;  // with a period: when it signals next
};

}  // namespace quorvel
