// When the dialog shows the EventLog lines gathered since it last painted the list.
//
// A line that comes after a quiet spell is shown at once. Lines that come in quick succession
// are gathered and shown together, at most every so often: never sooner than minimum_wait after
// the last showing ended, and otherwise not before the last showing's own cost (the time its
// calls took, not the time between them) has been repaid cost_share times over, so that painting
// the list takes at most a cost_share-th of the serving thread's time. Where painting is cheap
// (a Windows desktop: well under a millisecond), that is every minimum_wait; under Wine on a
// virtual display one showing costs some 20 ms (each of the list's two scroll bars is repainted
// with some sixty requests to the Wine server), and the list then follows a busy network about
// every two seconds instead of stealing a third of the 5 ms ticks. A showing never waits more
// than maximum_wait.
#pragma once

#include <algorithm>
#include <chrono>

namespace quorvel {

class LogRepaintPace {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds minimum_wait{100};
    static constexpr std::chrono::milliseconds maximum_wait{2000};
    static constexpr int cost_share = 100;
    // The longest a showing adds lines at a go; it goes on at the next call.
    static constexpr std::chrono::microseconds step_time{250};

    // May lines gathered now be shown now?
    bool due(Clock::time_point now) const { return now >= next_; }

    // How long from now until a showing is due (zero when it is due).
    std::chrono::milliseconds wait_from(Clock::time_point now) const {
        if (due(now)) {
            return std::chrono::milliseconds{0};
        }
        return std::chrono::ceil<std::chrono::milliseconds>(next_ - now);
    }

    // A showing that took cost, in one call or several, has ended.
    void shown(Clock::duration cost, Clock::time_point ended) {
        cost = std::max(cost, Clock::duration::zero());
        const Clock::duration wait =
            std::clamp<Clock::duration>(cost * cost_share, minimum_wait, maximum_wait);
        next_ = ended + wait;
    }

  private:
    Clock::time_point next_{};  // the first line is shown at once
};

}  // namespace quorvel
