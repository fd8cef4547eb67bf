#include "cycle_timer_win32.hpp"

#include <timeapi.h>

#include <algorithm>

namespace quorvel {

namespace {

constexpr DWORD high_resolution_flag = 0x2;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

}  // namespace

CycleTimer::CycleTimer(std::chrono::milliseconds period) : period_(period) {
    // Without the manual-reset flag: a wait that returns on the timer also resets it.
    handle_ = ::CreateWaitableTimerExW(nullptr, nullptr, high_resolution_flag, TIMER_ALL_ACCESS);
    high_resolution_ = handle_ != nullptr;
    if (handle_ == nullptr) {
        handle_ = ::CreateWaitableTimerW(nullptr, FALSE, nullptr);
        raised_period_ = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    }
}

CycleTimer::~CycleTimer() {
    if (raised_period_) {
        ::timeEndPeriod(1);
    }
    if (handle_ != nullptr) {
        ::CloseHandle(handle_);
    }
}

void CycleTimer::arm(std::optional<time_point> when) {
    if (!when) {
        if (!active_) {
            return;
        }
        active_ = false;
        ::CancelWaitableTimer(handle_);
        if (period_.count() > 0) {
            // Cancelling leaves a signal of the period that came meanwhile: taken here.
            ::WaitForSingleObject(handle_, 0);
        }
        next_signal_.reset();
        return;
    }
    if (next_signal_ == when) {
        return;  // the period brings it then
    }
    const auto delay = *when - std::chrono::steady_clock::now();
    // A relative due time, negative, in units of 100 ns; at least one unit. Setting the timer
    // also clears a signal it has not delivered yet.
    LARGE_INTEGER due{};
    due.QuadPart = -std::max<LONGLONG>(
        1, static_cast<LONGLONG>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count() / 100));
    const auto period = static_cast<LONG>(period_.count());
    // A time already past starts the period now, off the times asked for: not followed.
    active_ = true;
    ++settings_;
    if (::SetWaitableTimer(handle_, &due, period, nullptr, nullptr, FALSE) && period > 0 &&
        delay.count() > 0) {
        next_signal_ = when;
    } else {
        next_signal_.reset();
    }
}

void CycleTimer::fired() {
    if (next_signal_) {
        *next_signal_ += period_;
    }
}

}  // namespace quorvel
