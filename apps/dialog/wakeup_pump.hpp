// Brings the service cycle's wakeups to the dialog's thread as window messages.
//
// A thread of its own waits on the cycle timer (a high-resolution waitable timer), on the
// directory watch's handle and on its stop event, and posts one message to the dialog when
// either is ready; then it waits until the dialog has taken that message before it waits again.
// A message, rather than a wait in the dialog's own loop, because the operator notice and the
// file chooser run modal loops of their own, which dispatch posted messages but know nothing of
// our handles: the wakeups go on while they are open. One message at a time: a late dialog
// never finds a backlog of wakeups, only the one that is due.
//
// The dialog calls taken() once its wakeup has run, and before it opens a modal window inside
// one, so that the next wakeup can come while the operator answers.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "cycle_timer_win32.hpp"

namespace quorvel {

class WakeupPump {
  public:
    // Posts message (no parameters) to window for each wakeup.
    WakeupPump(HWND window, UINT message);
    ~WakeupPump();  // stops the thread
    WakeupPump(const WakeupPump&) = delete;
    WakeupPump& operator=(const WakeupPump&) = delete;

    // Called from the dialog's thread.
    void arm(std::optional<std::chrono::steady_clock::time_point> when) { timer_.arm(when); }
    void watch(std::optional<HANDLE> handle);
    // The posted wakeup has run (or waits for the operator): the thread may wait for the next.
    // Nothing when no message is outstanding.
    void taken() {
        if (outstanding_.exchange(false)) {
            ::SetEvent(taken_);
        }
    }
    // No more messages from here on.
    void stop();

  private:
    void run();

    HWND window_;
    UINT message_;
    CycleTimer timer_;
    HANDLE stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE changed_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);  // the watch changed
    HANDLE taken_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::mutex mutex_;
    std::optional<HANDLE> watched_;
    std::atomic<bool> outstanding_{false};
    std::thread thread_;
};

}  // namespace quorvel
