// The state the page is built from, on a clock the tests move by hand.
#include <gtest/gtest.h>

#include <string_view>
#include <thread>

#include "event_queue.hpp"
#include "network_model.hpp"
#include "web_json.hpp"

namespace quorvel::web {
namespace {

using namespace std::chrono_literals;

const Clock::time_point start{};

RequestEvent served(int station, Clock::duration at, std::string_view command = "ouvfl",
                    std::uint8_t error = 0) {
    RequestEvent event;
    event.at = start + at;
    event.request.station = station;
    event.request.command = command;
    event.request.error = error;
    event.request.application = "A:APP.BIN";
    event.request.open_files = 2;
    return event;
}

TEST(NetworkModel, TilesFollowTheRequestsServed) {
    NetworkModel model(start);
    EXPECT_EQ(model.state(7, start + 1s), TileState::never_seen);

    model.apply(served(7, 1s, "ouvfl", 134));
    model.apply(served(7, 2s, "lirfi", 149));
    EXPECT_EQ(model.state(7, start + 2s + 4900ms), TileState::served);
    EXPECT_EQ(model.state(7, start + 2s + NetworkModel::recent), TileState::idle);
    EXPECT_EQ(model.state(8, start + 3s), TileState::never_seen);

    const auto tile = tile_json(model, 7, start + 3s);
    EXPECT_EQ(tile["station"], 7);
    EXPECT_EQ(tile["served"], 2);
    EXPECT_EQ(tile["open_files"], 2);
    EXPECT_EQ(tile["application"], "A:APP.BIN");
    EXPECT_EQ(tile["last"]["command"], "lirfi");
    EXPECT_EQ(tile["last"]["error_name"], "ERR_END_OF_FILE");
    EXPECT_EQ(tile["last"]["error_text"], "fin de fichier");
    EXPECT_EQ(tile["last"]["age_ms"], 1000);
    EXPECT_EQ(model.take_changed(), std::vector<int>{7});
    EXPECT_TRUE(model.take_changed().empty());
    // Station numbers outside 1..31 change nothing.
    model.apply(served(0, 1s));
    model.apply(served(32, 1s));
    EXPECT_EQ(model.requests_served(), 2);
}

TEST(NetworkModel, AStationWaitingLongerThanTwoRotationsIsStuck) {
    NetworkModel model(start);
    model.apply(served(3, 1s));
    model.note_pending(3, true, start + 10s);
    // Seen pending again later: the first sighting counts.
    model.note_pending(3, true, start + 10s + 200ms);
    EXPECT_EQ(model.state(3, start + 10s + 310ms), TileState::pending);
    EXPECT_EQ(model.state(3, start + 10s + 311ms), TileState::stuck);
    EXPECT_EQ(tile_json(model, 3, start + 11s)["state"], "stuck");
    EXPECT_EQ(tile_json(model, 3, start + 11s)["pending_ms"], 1000);

    // Served at last: no longer waiting.
    model.apply(served(3, 12s));
    EXPECT_EQ(model.state(3, start + 12s), TileState::served);
    // Waiting, then found with nothing waiting: back to what it was.
    model.note_pending(4, true, start + 1s);
    model.note_pending(4, false, start + 3s);
    EXPECT_EQ(model.state(4, start + 3s), TileState::never_seen);
}

TEST(NetworkModel, RateHistoryCountsWholeSecondsOverTenMinutes) {
    NetworkModel model(start);
    for (int i = 0; i < 5; ++i) {
        model.apply(served(1, 2s + i * 100ms));
    }
    model.apply(served(2, 4s + 500ms));
    model.apply(served(2, 5s + 10ms));  // in the second not yet complete at 5.5 s

    auto history = model.rate_history(start + 5s + 500ms);
    ASSERT_EQ(history.size(), 600u);
    EXPECT_EQ(history[599], 1u);  // second 4
    EXPECT_EQ(history[598], 0u);  // second 3
    EXPECT_EQ(history[597], 5u);  // second 2

    // Ten minutes on: second 2 is the oldest kept, then leaves; second 5 stays.
    model.apply(served(1, 601s + 200ms));
    history = model.rate_history(start + 602s);
    EXPECT_EQ(history[599], 1u);  // second 601
    EXPECT_EQ(history[0], 5u);    // second 2
    history = model.rate_history(start + 603s);
    EXPECT_EQ(std::count(history.begin(), history.end(), 5u), 0);
    EXPECT_EQ(history[2], 1u);    // second 5
    EXPECT_EQ(history[598], 1u);  // second 601
    // A request older than the history counts in the total alone.
    model.apply(served(1, 1s));
    EXPECT_EQ(model.requests_served(), 9);
    EXPECT_EQ(model.rate_history(start + 603s), history);
}

TEST(NetworkModel, LogKeepsItsLastLinesWithIdsAcrossAClear) {
    NetworkModel model(start);
    for (std::size_t i = 0; i < NetworkModel::log_capacity + 10; ++i) {
        model.apply(LogLineEvent{"ligne " + std::to_string(i + 1)});
    }
    const auto all = model.log_after(0, 100000);
    ASSERT_EQ(all.size(), NetworkModel::log_capacity);
    EXPECT_EQ(all.front().id, 11u);
    EXPECT_EQ(all.front().text, "ligne 11");
    const auto last = model.log_after(model.last_log_id() - 3, 2);
    ASSERT_EQ(last.size(), 2u);  // the newest two of the three after
    EXPECT_EQ(last.back().id, model.last_log_id());

    model.apply(LogClearedEvent{});
    model.apply(LogLineEvent{"après"});
    const auto after_clear = log_json(model, 0, 10);
    EXPECT_EQ(after_clear["cleared_after"], NetworkModel::log_capacity + 10);
    ASSERT_EQ(after_clear["lines"].size(), 1u);
    EXPECT_EQ(after_clear["lines"][0]["id"], NetworkModel::log_capacity + 11);
}

TEST(EventQueue, AFullQueueDropsAndCountsWithoutWaiting) {
    EventQueue queue(2);
    EXPECT_TRUE(queue.push(LogLineEvent{"1"}));
    EXPECT_TRUE(queue.push(LogLineEvent{"2"}));
    EXPECT_FALSE(queue.push(LogLineEvent{"3"}));
    EXPECT_EQ(queue.dropped(), 1u);
    const auto taken = queue.take(Clock::now());
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(std::get<LogLineEvent>(taken[1]).line, "2");
    EXPECT_TRUE(queue.take(Clock::now() + 10ms).empty());
    // A wake ends a wait without a deadline.
    std::thread waker([&] { queue.wake(); });
    EXPECT_TRUE(queue.take(std::nullopt).empty());
    waker.join();
}

TEST(WebJson, SpoolLinesAreShownAsStationTextAndBadUtf8IsReplaced) {
    SpoolTail tail;
    const char bytes[] = "BONJOUR\r\n\x1b[2J<b>\xe9t\xe9\rfin";
    tail.bytes = std::string(bytes, sizeof bytes - 1);
    tail.size = tail.bytes.size();
    const auto json = spool_json(tail);
    ASSERT_EQ(json["lines"].size(), 3u);
    EXPECT_EQ(json["lines"][0], "BONJOUR");
    EXPECT_EQ(json["lines"][1], "\\x1b[2J<b>été");
    EXPECT_EQ(json["lines"][2], "fin");
    EXPECT_EQ(dump(nlohmann::json(std::string("a\xff"))), "\"a\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace quorvel::web
