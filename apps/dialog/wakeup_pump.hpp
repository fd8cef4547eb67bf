// The service cycle's wakeups for the dialog's thread: the cycle timer (a high-resolution
// waitable timer) and the directory watch's handle.
//
// The dialog's own message loop waits on both handles itself (handles()), with no other thread
// in between. The file chooser, a notice that could not have its own thread, and moving the
// window or opening its system menu run modal loops of their own, which dispatch posted messages
// but know nothing of our handles: while one is open (from enter_modal() to the matching
// leave_modal()), a thread of the pump waits on the handles instead and posts one message to the
// dialog when either is ready; then it waits until the dialog has taken that message before it
// waits again. One message at a time: a late dialog never finds a backlog of wakeups, only the
// one that is due.
//
// The dialog calls taken() once a posted wakeup has run, and before it opens a modal window
// inside one, so that the next wakeup can come while the operator answers.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "cycle_timer_win32.hpp"
#include "protocol/mailbox_layout.hpp"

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
    // The handles the dialog's own loop waits on: the timer, then the watch if any. Returns
    // how many.
    DWORD handles(HANDLE (&out)[2]);
    // The dialog's loop woke on the timer.
    void fired() { timer_.fired(); }
    // A modal loop opens or closes: the pump's thread waits and posts while one is open.
    void enter_modal();
    void leave_modal();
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
    CycleTimer timer_{cycle_period};
    HANDLE stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE changed_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);  // the watch changed
    HANDLE taken_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::mutex mutex_;
    std::optional<HANDLE> watched_;
    std::atomic<bool> outstanding_{false};
    int modal_depth_ = 0;               // the dialog's thread only
    std::atomic<bool> posting_{false};  // modal_depth_ > 0, for the pump's thread
    std::thread thread_;
};

}  // namespace quorvel
