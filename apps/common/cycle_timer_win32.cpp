#include "cycle_timer_win32.hpp"

#include <timeapi.h>

#include <algorithm>

namespace quorvel {

namespace {

constexpr DWORD high_resolution_flag = 0x2;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

}  // namespace

CycleTimer::CycleTimer() {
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

void CycleTimer::arm(std::optional<std::chrono::steady_clock::time_point> when) {
    if (!when) {
        ::CancelWaitableTimer(handle_);
        return;
    }
    const auto delay = *when - std::chrono::steady_clock::now();
    // A relative due time, negative, in units of 100 ns; at least one unit.
    LARGE_INTEGER due{};
    due.QuadPart = -std::max<LONGLONG>(
        1, static_cast<LONGLONG>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count() / 100));
    ::SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE);
}

}  // namespace quorvel
