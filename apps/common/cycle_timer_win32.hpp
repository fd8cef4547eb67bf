// The 5 ms service cycle's timer on Windows: a waitable timer that keeps its period. The
// high-resolution kind where the host has it (Windows 10 1803 and later); elsewhere an ordinary
// one, with the system timer raised to 1 ms for as long as it exists. SetTimer would clamp the
// period to 10 ms or more.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>

namespace quorvel {

class CycleTimer {
  public:
    CycleTimer();
    ~CycleTimer();
    CycleTimer(const CycleTimer&) = delete;
    CycleTimer& operator=(const CycleTimer&) = delete;

    // Signals the handle once, at when (at once when it is past); nullopt: never.
    void arm(std::optional<std::chrono::steady_clock::time_point> when);
    HANDLE handle() const { return handle_; }
    bool high_resolution() const { return high_resolution_; }

  private:
    HANDLE handle_ = nullptr;
    bool high_resolution_ = false;
    bool raised_period_ = false;
};

}  // namespace quorvel
