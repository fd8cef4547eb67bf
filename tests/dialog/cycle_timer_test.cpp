// The cycle timer with a period: armed once, it goes on signalling, so that arming it again for
// the time it signals next may do nothing; any other time, or none, re-arms or stops it. The
// waits are long beside the times asked for: what is checked is whether a signal comes, not when.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>

#include "cycle_timer_win32.hpp"
#include "support/case_name.hpp"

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

struct NextTimeCase {
    const char* name;
    std::optional<std::chrono::milliseconds> then;  // after the first signal; none: off
    bool signals;
};

class CycleTimerNextTime : public ::testing::TestWithParam<NextTimeCase> {};

TEST_P(CycleTimerNextTime, ReplacesThePeriod) {
    const NextTimeCase& c = GetParam();
    CycleTimer timer(period);
    timer.arm(Clock::now() + 5ms);
    ASSERT_TRUE(signals_within(timer, 2000));
    timer.fired();
    timer.arm(c.then ? std::optional(Clock::now() + *c.then) : std::nullopt);
    EXPECT_EQ(signals_within(timer, c.signals ? 2000 : 200), c.signals);
}

INSTANTIATE_TEST_SUITE_P(
    CycleTimer, CycleTimerNextTime,
    ::testing::Values(NextTimeCase{"nothing more asked for", std::nullopt, false},
                      NextTimeCase{"far later than the period", 60s, false},
                      NextTimeCase{"already past", -1s, true},
                      NextTimeCase{"a little later than the period", 20ms, true}),
    NamedCase());

TEST(CycleTimer, WithoutAPeriodItSignalsOncePerArming) {
    CycleTimer timer;
    timer.arm(Clock::now() + 5ms);
    ASSERT_TRUE(signals_within(timer, 2000));
    timer.fired();
    EXPECT_FALSE(signals_within(timer, 200));
}

}  // namespace
}  // namespace quorvel::test
