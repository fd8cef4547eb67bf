/*
 * Runs the pump's thread for the dialog's wakeups. While posting_ is set, it waits on the cycle
 * timer and the watch handle as well as its stop and change events. It posts one message for each
 * wakeup, then blocks until taken() or stop(). Arming, watching and counting modal depth all
 * happen on the dialog's thread.
 */
#include "wakeup_pump.hpp"

namespace quorvel {

WakeupPump::WakeupPump(HWND window, UINT message)
    : window_(window), message_(message), thread_([this] { run(); }) {}

WakeupPump::~WakeupPump() {
    stop();
    for (HANDLE event : {stop_, changed_, taken_}) {
        ::CloseHandle(event);
    }
}

void WakeupPump::watch(std::optional<HANDLE> handle) {
    {
        const std::lock_guard lock(mutex_);
        watched_ = handle;
    }
    ::SetEvent(changed_);
}

DWORD WakeupPump::handles(HANDLE (&out)[2]) {
    out[0] = timer_.handle();
    const std::lock_guard lock(mutex_);
    if (watched_) {
        out[1] = *watched_;
        return 2;
    }
    return 1;
}

void WakeupPump::enter_modal() {
    // Only the first of nested modal loops turns posting on, and only the last to close turns it
    // off; changed_ makes the thread build its wait list again.
    if (modal_depth_++ == 0) {
        posting_ = true;
        ::SetEvent(changed_);
    }
}

void WakeupPump::leave_modal() {
    if (modal_depth_ > 0 && --modal_depth_ == 0) {
        posting_ = false;
        ::SetEvent(changed_);
    }
}

void WakeupPump::stop() {
    ::SetEvent(stop_);
    if (thread_.joinable()) {
        thread_.join();
    }
    timer_.arm(std::nullopt);
}

void WakeupPump::run() {
    for (;;) {
        HANDLE waits[4] = {stop_, changed_, nullptr, nullptr};
        DWORD count = 2;
        if (posting_) {
            waits[count++] = timer_.handle();
            const std::lock_guard lock(mutex_);
            if (watched_) {
                waits[count++] = *watched_;
            }
        }
        // The order of the handles matters: stop_ at index 0 ends the thread, changed_ at index 1
        // only rebuilds the list, and any later index is the timer or the watch.
        const DWORD woken = ::WaitForMultipleObjects(count, waits, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) {
            return;
        }
        if (woken == WAIT_OBJECT_0 + 1) {
            continue;  // wait again: a new watch handle, or a modal loop opened or closed
        }
        // Set before posting, so that a taken() on the dialog's thread, even one that runs as soon
        // as the message arrives, signals taken_ for this message.
        outstanding_ = true;
        if (!::PostMessageW(window_, message_, 0, 0)) {
            return;  // the window is gone
        }
        const HANDLE answers[2] = {stop_, taken_};
        if (::WaitForMultipleObjects(2, answers, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
            return;
        }
    }
}

}  // namespace quorvel
