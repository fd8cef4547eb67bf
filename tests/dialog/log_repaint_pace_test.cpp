// When gathered EventLog lines are shown: at once after a quiet spell, then not before the last
// showing's cost (over all its calls) has been repaid a hundred times over, within 100 ms and 2 s.
#include "log_repaint_pace.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using Clock = LogRepaintPace::Clock;

TEST(LogRepaintPace, TheFirstLineIsShownAtOnce) {
    const LogRepaintPace pace;
    const auto now = Clock::now();
    EXPECT_TRUE(pace.due(now));
    EXPECT_EQ(pace.wait_from(now), 0ms);
}

TEST(LogRepaintPace, TheNextShowingWaitsForItsCostRepaidWithinItsBounds) {
    struct Case {
        const char* what;
        Clock::duration cost;
        std::chrono::milliseconds wait;  // from the end of the showing
    };
    const Case cases[] = {
        {"free (a clock that did not move)", 0ms, 100ms},
        {"a desktop's 300 µs", 300us, 100ms},
        {"exactly the minimum's share", 1ms, 100ms},
        {"5 ms", 5ms, 500ms},
        {"12.5 ms, to the millisecond", 12500us, 1250ms},
        {"20 ms, the maximum's share", 20ms, 2000ms},
        {"45 ms: never more than the maximum", 45ms, 2000ms},
        {"a clock gone backwards", -3ms, 100ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogRepaintPace pace;
        const auto ended = Clock::now();
        pace.shown(c.cost, ended);
        EXPECT_FALSE(pace.due(ended));
        EXPECT_EQ(pace.wait_from(ended), c.wait);
        EXPECT_FALSE(pace.due(ended + c.wait - 1us));
        EXPECT_EQ(pace.wait_from(ended + c.wait - 1us), 1ms) << "rounded up, never early";
        EXPECT_TRUE(pace.due(ended + c.wait));
        EXPECT_EQ(pace.wait_from(ended + c.wait + 1s), 0ms);
    }
}

TEST(LogRepaintPace, OnlyTheLastShowingCounts) {
    LogRepaintPace pace;
    const auto start = Clock::now();
    pace.shown(30ms, start + 30ms);  // slow: 2 s
    const auto later = start + 3s;
    ASSERT_TRUE(pace.due(later));
    pace.shown(2ms, later + 2ms);  // quick again: 200 ms
    EXPECT_EQ(pace.wait_from(later + 2ms), 200ms);
}

}  // namespace
}  // namespace quorvel::test
