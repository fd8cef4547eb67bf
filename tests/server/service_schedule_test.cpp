/*
 * Checks ServiceSchedule against a model of the polling server, with no real clock. A World holds
 * the stations' posts and pending requests. run_polling opens one mailbox per 5 ms deadline, in
 * the order 1 to 31. run_schedule lets the schedule choose its own wakeups and visits through
 * next_wakeup, next_visit, visited, mark and the sweep calls, and records what it serves. Each run
 * takes its own copy of the World, so the same posts replay from the start. The parameterised
 * rotation cases compare the served lists, and the other tests each pin one rule of the schedule.
 */
#include "server/service_schedule.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using time_point = ServiceSchedule::time_point;

// The start lies an hour after time_point{}, which immediate mode's next_wakeup returns, so that
// value falls before every time the tests use.
const time_point t0 = time_point{} + 1h;

// A station posting a request at a time (microseconds after the start).
struct Post {
    long long at_us;
    int station;
};

// A request served: the deadline number (1 = the first deadline after the start) and station.
struct Served {
    // Deadline n falls at n times 5 ms after the start: a serve at 35000 us is deadline 7.
    long long deadline;
    int station;
    bool operator==(const Served&) const = default;
    friend void PrintTo(const Served& s, std::ostream* out) {
        *out << "station " << s.station << " on deadline " << s.deadline;
    }
};

// Stations that post at given times and, when busy, post again a delay after each reply.
class World {
  public:
    World(std::vector<Post> posts, std::map<int, long long> repost_after_us)
        : posts_(std::move(posts)), repost_after_us_(std::move(repost_after_us)) {}

    // The earliest post not later than until_us, if any.
    std::optional<Post> next_post(long long until_us) const {
        std::optional<Post> first;
        for (const Post& post : posts_) {
            if (post.at_us <= until_us && (!first || post.at_us < first->at_us)) {
                first = post;
            }
        }
        return first;
    }
    // This erases every post with the same time and station, so duplicate posts collapse into one.
    // A post to a station that is already pending leaves just one request to serve.
    void apply(const Post& post) {
        std::erase_if(posts_, [&](const Post& p) {
            return p.at_us == post.at_us && p.station == post.station;
        });
        pending_[post.station] = true;
    }
    // pending_ defaults to false through operator[]. Each request is served once, and a station
    // listed in repost_after_us_ queues its next post at the serve time plus its delay.
    bool serve(int station, long long now_us) {
        if (!pending_[station]) {
            return false;
        }
        pending_[station] = false;
        if (const auto again = repost_after_us_.find(station); again != repost_after_us_.end()) {
            posts_.push_back({now_us + again->second, station});
        }
        return true;
    }

  private:
    std::vector<Post> posts_;
    std::map<int, long long> repost_after_us_;
    std::map<int, bool> pending_;
};

long long us(time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t - t0).count();
}
long long deadline_number(long long at_us) {
    return at_us / 5000;
}

// The polling server: every deadline opens its station's mailbox.
std::vector<Served> run_polling(World world, long long until_us) {
    std::vector<Served> served;
    int station = 0;
    // The loop stops at the last whole deadline not later than until_us.
    for (long long deadline = 1; deadline * 5000 <= until_us; ++deadline) {
        // Every post up to and including the deadline's time counts as there when its mailbox is
        // opened.
        while (auto post = world.next_post(deadline * 5000)) {
            world.apply(*post);
        }
        // This cycles 0 to 1, then 1 to 31, then back to 1: deadline d opens station (d-1) % 31 +
        // 1, so deadline 32 opens station 1.
        station = station % 31 + 1;
        if (world.serve(station, deadline * 5000)) {
            served.push_back({deadline, station});
        }
    }
    return served;
}

// The schedule in `mode` (polling or rotation), told of every post the moment it happens (a
// watch), and of its own replies (the server's writes are changes too). Counts the mailboxes
// it opened.
std::vector<Served> run_schedule(ServiceMode mode, World world, long long until_us,
                                 long long* visits = nullptr) {
    ServiceSchedule schedule(mode);
    schedule.start(t0);
    // current is handed to next_wakeup and next_visit, which move it. visit checks that it equals
    // the station they chose.
    int current = 0;
    long long clock_us = 0;
    std::vector<Served> served;
    // A served request is recorded under the deadline number of the serve time. It is also marked,
    // because the reply written into the mailbox is a change the watch would report. visited is
    // then told whether a request was found.
    const auto visit = [&](std::optional<int> station, long long now_us) {
        if (!station) {
            return;
        }
        EXPECT_EQ(current, *station);
        if (visits != nullptr) {
            ++*visits;
        }
        const bool found = world.serve(*station, now_us);
        if (found) {
            served.push_back({deadline_number(now_us), *station});
            schedule.mark(*station);
        }
        schedule.visited(*station, found, t0 + std::chrono::microseconds(now_us));
    };
    for (;;) {
        const auto wakeup = schedule.next_wakeup(current);
        // With no wakeup the time is set past the end, so only a post can keep the loop going. The
        // max keeps the clock from going back when the wakeup lies in the past, as time_point{}
        // does.
        long long now_us = wakeup ? std::max(clock_us, us(*wakeup)) : until_us + 1;
        const auto post = world.next_post(now_us);
        // A post due before the wakeup takes its place as the time this loop turn runs at.
        if (post) {
            now_us = post->at_us;
        }
        if (now_us > until_us) {
            break;
        }
        clock_us = now_us;
        const time_point now = t0 + std::chrono::microseconds(now_us);
        // What was due before this wakeup, then the changes it brings.
        auto station = schedule.next_visit(now, current);
        visit(station, now_us);
        if (post) {
            world.apply(*post);
            schedule.mark(post->station);
        }
        // In this model no mailbox changes unseen, so the sweep is closed without asking
        // swept_pending.
        if (schedule.sweep_due(now)) {
            schedule.swept(now);  // nothing is missed here
        }
        // This second look happens only when nothing was due before the post. A station marked
        // after a visit has been made waits for a later wakeup.
        if (!station) {
            visit(schedule.next_visit(now, current), now_us);
        }
    }
    return served;
}

struct RotationCase {
    const char* name;
    std::vector<Post> posts;
    std::map<int, long long> repost;
};

std::vector<Post> scattered_posts() {
    // The fixed seed makes the 200 posts the same in every run. They fall over 20 s on stations 1
    // to 31, and repeats may occur.
    std::mt19937 random(7);
    std::vector<Post> scattered;
    for (int i = 0; i < 200; ++i) {
        scattered.push_back(
            {static_cast<long long>(random() % 20'000'000), static_cast<int>(random() % 31) + 1});
    }
    return scattered;
}

RotationCase all_busy() {
    RotationCase c{"busy_31_stations", {}, {}};
    for (int station = 1; station <= 31; ++station) {
        // The delays run from 137 us for station 1 to 1247 us for station 31. This is far less
        // than a rotation, so every station is pending again by its next deadline.
        c.repost[station] = 100 + station * 37;
        c.posts.push_back({0, station});
    }
    return c;
}

class RotationTicks : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RotationTicks, ServeEveryRequestAtThePollingServersTick) {
    const World world(GetParam().posts, GetParam().repost);
    const auto polling = run_polling(world, 20'000'000);
    long long visits = 0;
    const auto rotation = run_schedule(ServiceMode::rotation, world, 20'000'000, &visits);
    ASSERT_FALSE(polling.empty());
    EXPECT_EQ(rotation, polling);
    // The bound allows two visits per served request plus one first look at each of the 31
    // mailboxes.
    EXPECT_LE(visits, static_cast<long long>(2 * polling.size() + 31));
    // In polling mode the schedule itself must give the model's result.
    EXPECT_EQ(run_schedule(ServiceMode::polling, world, 20'000'000), polling);
}

INSTANTIATE_TEST_SUITE_P(
    ServiceSchedule, RotationTicks,
    ::testing::Values(
        RotationCase{"one_station_posting_on_each_reply", {{0, 7}}, {{7, 50}}},
        RotationCase{
            "posts_just_before_and_after_deadlines", {{34999, 7}, {35001, 8}, {39999, 9}}, {}},
        RotationCase{"posts_scattered_over_idle_seconds", scattered_posts(), {}}, all_busy(),
        RotationCase{
            "posts_after_a_long_sleep", {{7'777'777, 12}, {8'999'999, 31}, {9'000'001, 1}}, {}}),
    [](const ::testing::TestParamInfo<RotationCase>& tested) { return tested.param.name; });

TEST(ServiceSchedule, IdleRotationWakesOnlyForTheSweep) {
    ServiceSchedule schedule(ServiceMode::rotation);
    schedule.start(t0);
    int current = 0;
    // The first rotation looks at every mailbox once, as the polling server would.
    time_point now = t0;
    // The first rotation wakes at each of the 31 deadlines and finds nothing.
    for (int station = 1; station <= 31; ++station) {
        now = *schedule.next_wakeup(current);
        EXPECT_EQ(now, t0 + cycle_period * station);
        ASSERT_EQ(schedule.next_visit(now, current), station);
        schedule.visited(station, false, now);
    }
    // After the first rotation only the sweeps wake it. At the first second, current is 199 % 31 +
    // 1 = 14.
    for (int second = 1; second <= 3; ++second) {
        now = *schedule.next_wakeup(current);
        EXPECT_EQ(now, t0 + sweep_period * second);
        ASSERT_TRUE(schedule.sweep_due(now));
        schedule.swept(now);
        EXPECT_EQ(schedule.next_visit(now, current), std::nullopt);
        // One deadline every 5 ms has moved the station on: 200 a second.
        EXPECT_EQ(current, (200 * second - 1) % 31 + 1);
    }
}

TEST(ServiceSchedule, ChangedStationIsVisitedOnItsOwnNextDeadline) {
    ServiceSchedule schedule(ServiceMode::rotation);
    schedule.start(t0);
    int current = 0;
    for (int station = 1; station <= 31; ++station) {
        const time_point due = *schedule.next_wakeup(current);
        ASSERT_EQ(schedule.next_visit(due, current), station);
        schedule.visited(station, false, due);
    }
    // Asleep since deadline 31 (station 31); station 5 changes 12.3 ms later.
    const time_point change = t0 + 31 * cycle_period + 12300us;
    // The change is marked while the schedule sleeps. next_visit at the change time only moves
    // current over the deadlines already passed.
    schedule.mark(5);
    EXPECT_EQ(schedule.next_visit(change, current), std::nullopt);
    EXPECT_EQ(current, 2);  // deadlines 32 and 33 have passed
    // From station 2 at deadline 33, station 5 lies three deadlines on, at deadline 36.
    EXPECT_EQ(schedule.next_wakeup(current), t0 + 36 * cycle_period);
    EXPECT_EQ(schedule.next_visit(t0 + 36 * cycle_period - 1us, current), std::nullopt);
    EXPECT_EQ(schedule.next_visit(t0 + 36 * cycle_period, current), 5);
}

TEST(ServiceSchedule, LateWakeupVisitsLateAndLateVisitIsNotMadeUp) {
    ServiceSchedule schedule(ServiceMode::rotation);
    schedule.start(t0);
    // Every station is marked, so station 1's late visit is still made.
    schedule.mark_all();
    int current = 0;
    // Woken 3 periods late: station 1 is visited late, and the deadlines missed meanwhile are
    // not made up.
    ASSERT_EQ(schedule.next_visit(t0 + 3 * cycle_period + 1us, current), 1);
    schedule.visited(1, false, t0 + 3 * cycle_period + 2us);
    EXPECT_EQ(schedule.next_wakeup(current), t0 + 3 * cycle_period + 2us + cycle_period);
    // A visit on time that ends 12 ms later: the next deadline is one period after its end.
    const time_point due = *schedule.next_wakeup(current);
    ASSERT_EQ(schedule.next_visit(due, current), 2);
    schedule.visited(2, true, due + 12ms);
    EXPECT_EQ(schedule.next_wakeup(current), due + 12ms + cycle_period);
    // A visit that ends within its period keeps the deadlines where they were.
    const time_point next = *schedule.next_wakeup(current);
    ASSERT_EQ(schedule.next_visit(next, current), 3);
    schedule.visited(3, false, next + 4ms);
    EXPECT_EQ(schedule.next_wakeup(current), next + cycle_period);
}

TEST(ServiceSchedule, ImmediateVisitsInTheOrderOfTheChanges) {
    ServiceSchedule schedule(ServiceMode::immediate);
    schedule.start(t0);
    int current = 0;
    for (int station = 1; station <= 31; ++station) {  // everything is looked at first
        // time_point{} lies before t0, so every wakeup is due at once until each mailbox has had
        // its first look.
        ASSERT_EQ(schedule.next_wakeup(current), time_point{});
        ASSERT_EQ(schedule.next_visit(t0, current), station);
        schedule.visited(station, false, t0);
    }
    EXPECT_EQ(schedule.next_wakeup(current), t0 + sweep_period);
    for (int station : {9, 3, 20, 3}) {  // a new change moves a station to the back
        schedule.mark(station);
    }
    std::vector<int> order;
    // The loop runs until no marked station is left. Each one is visited with a request found, as
    // a reply would be.
    while (const auto station = schedule.next_visit(t0 + 1ms, current)) {
        EXPECT_EQ(current, *station);
        order.push_back(*station);
        schedule.visited(*station, true, t0 + 1ms);
    }
    EXPECT_EQ(order, (std::vector<int>{9, 20, 3}));
    // Served requests are not looked at again before the sweep (nor a change reported).
    EXPECT_EQ(schedule.next_wakeup(current), t0 + sweep_period);
}

struct SweepCase {
    const char* name;
    // marked means a change was reported after the first rotation. served means station 4's first
    // visit found a request. missed is what swept_pending should say.
    bool marked;
    bool served;
    bool missed;
};

class SweptMailbox : public ::testing::TestWithParam<std::tuple<ServiceMode, SweepCase>> {};

TEST_P(SweptMailbox, IsCalledMissedOnlyWhenNothingExplainsIt) {
    const auto& [mode, c] = GetParam();
    ServiceSchedule schedule(mode);
    schedule.start(t0);
    int current = 0;
    // These are 31 visits at successive deadlines, and only station 4's visit can find a request.
    for (int i = 0; i < 31; ++i) {
        const auto station = schedule.next_visit(t0 + cycle_period * (i + 1), current);
        ASSERT_TRUE(station);
        schedule.visited(*station, c.served && *station == 4, t0 + cycle_period * (i + 1));
    }
    if (c.marked) {
        schedule.mark(4);
    }
    EXPECT_EQ(schedule.swept_pending(4), c.missed);
    // The station is held in changed() exactly when something explains its change, and
    // swept_pending is true only when nothing does.
    EXPECT_EQ(schedule.changed().contains(4), !c.missed);
    schedule.swept(t0 + sweep_period);
    // Marked, it stays explained until its visit.
    EXPECT_EQ(schedule.swept_pending(4), c.missed);
}

INSTANTIATE_TEST_SUITE_P(
    ServiceSchedule, SweptMailbox,
    ::testing::Combine(::testing::Values(ServiceMode::rotation, ServiceMode::immediate),
                       ::testing::Values(SweepCase{"change_reported_not_yet_visited", true, false,
                                                   false},
                                         SweepCase{"served_reply_not_taken", false, true, false},
                                         SweepCase{"nothing_reported", false, false, true})),
    [](const ::testing::TestParamInfo<std::tuple<ServiceMode, SweepCase>>& tested) {
        const ServiceMode mode = std::get<0>(tested.param);
        return std::string(mode == ServiceMode::rotation ? "rotation_" : "immediate_") +
               std::get<1>(tested.param).name;
    });

TEST(ServiceSchedule, SwitchingModesKeepsOrRestartsTheRotation) {
    ServiceSchedule schedule(ServiceMode::rotation);
    schedule.start(t0);
    int current = 0;
    // Polling keeps the rotation's deadlines, so the first one is still one period after t0.
    schedule.set_mode(ServiceMode::polling, t0 + 1ms);
    EXPECT_EQ(schedule.next_wakeup(current), t0 + cycle_period);  // the same deadlines
    schedule.set_mode(ServiceMode::immediate, t0 + 2ms);
    EXPECT_EQ(schedule.next_wakeup(current), time_point{});  // every mailbox may be pending
    // Returning to rotation starts the deadlines again one period after the switch time.
    schedule.set_mode(ServiceMode::rotation, t0 + 7ms);
    EXPECT_EQ(schedule.next_wakeup(current), t0 + 7ms + cycle_period);
    // After stop there is neither a wakeup nor a visit, however late the time asked.
    schedule.stop();
    EXPECT_EQ(schedule.next_wakeup(current), std::nullopt);
    EXPECT_EQ(schedule.next_visit(t0 + 1s, current), std::nullopt);
}

TEST(ServiceSchedule, ModeNames) {
    for (ServiceMode mode : {ServiceMode::polling, ServiceMode::rotation, ServiceMode::immediate}) {
        // Every mode's name parses back to that mode. The capitalised spelling and the empty
        // string are rejected.
        EXPECT_EQ(parse_service_mode(service_mode_name(mode)), mode);
    }
    EXPECT_EQ(parse_service_mode("Rotation"), std::nullopt);
    EXPECT_EQ(parse_service_mode(""), std::nullopt);
}

}  // namespace
}  // namespace quorvel::test
