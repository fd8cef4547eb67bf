// The cycle timer with a period: armed once, it goes on signalling, so that arming it again for
// the time it signals next may do nothing; any other time, or none, re-arms or stops it. The
// waits are long beside the times asked for: what is checked is whether a signal comes, not when.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>

#include "cycle_timer_win32.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds period{5};

bool signals_within(const CycleTimer& timer, DWORD milliseconds) {
    return ::WaitForSingleObject(timer.handle(), milliseconds) == WAIT_OBJECT_0;
}

TEST(CycleTimer, ArmedAgainForItsNextSignalItKeepsSignallingEveryPeriod) {
    CycleTimer timer(period);
    auto due = Clock::now() + 10ms;
    timer.arm(due);
    for (int tick = 0; tick < 20; ++tick) {
        ASSERT_TRUE(signals_within(timer, 2000)) << "tick " << tick;
        timer.fired();
        due += period;
        timer.arm(due);  // the time the period brings: left as it is
    }
    EXPECT_EQ(timer.settings(), 1);  // set once; the period did the rest
}

TEST(CycleTimer, AnotherTimeOrNoneReplacesThePeriod) {
    struct Case {
        const char* what;
        std::optional<std::chrono::milliseconds> then;  // after the first signal; none: off
        bool signals;
    };
    const Case cases[] = {
        {"nothing more asked for", std::nullopt, false},
        {"far later than the period", 60s, false},
        {"already past", -1s, true},
        {"a little later than the period", 20ms, true},
    };
    for (const Case& c : cases) {
        CycleTimer timer(period);
        timer.arm(Clock::now() + 5ms);
        ASSERT_TRUE(signals_within(timer, 2000)) << c.what;
        timer.fired();
        timer.arm(c.then ? std::optional(Clock::now() + *c.then) : std::nullopt);
        EXPECT_EQ(signals_within(timer, c.signals ? 2000 : 200), c.signals) << c.what;
    }
}

TEST(CycleTimer, WithoutAPeriodItSignalsOncePerArming) {
    CycleTimer timer;
    timer.arm(Clock::now() + 5ms);
    ASSERT_TRUE(signals_within(timer, 2000));
    timer.fired();
    EXPECT_FALSE(signals_within(timer, 200));
}

}  // namespace
}  // namespace quorvel::test
