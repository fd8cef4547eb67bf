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
    event.request.served_as = command;
    event.request.application = "A:APP.BIN";
    event.request.opened = {{1, "B:NOTES.TXT"}, {4, "A:JEU.DAT"}};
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
    EXPECT_EQ(tile["last"]["failed"], true);
    EXPECT_EQ(tile["last"]["age_ms"], 1000);
    EXPECT_EQ(tile["opened"],
              nlohmann::json::parse(
                  R"([{"number":1,"name":"B:NOTES.TXT"},{"number":4,"name":"A:JEU.DAT"}])"));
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
    // A wait that turns stuck changes the tile once, so that the page is told.
    model.take_changed();
    model.note_pending(5, true, start + 20s);
    EXPECT_EQ(model.take_changed(), std::vector<int>{5});
    model.note_pending(5, true, start + 20s + 300ms);
    EXPECT_TRUE(model.take_changed().empty());
    model.note_pending(5, true, start + 22s);
    EXPECT_EQ(model.take_changed(), std::vector<int>{5});
    model.note_pending(5, true, start + 24s);
    EXPECT_TRUE(model.take_changed().empty());

    // Waiting, then found with nothing waiting: back to what it was.
    model.note_pending(4, true, start + 1s);
    model.note_pending(4, false, start + 3s);
    EXPECT_EQ(model.state(4, start + 3s), TileState::never_seen);
}

TEST(NetworkModel, AStatusLineNamingAMailboxIsItsStationsProblemUntilItIsServed) {
    NetworkModel model(start);
    NetworkStatus status;
    status.text =
        "service: p10.nr3 porte une requête, mais le serveur ne peut pas y écrire "
        "(droits du fichier); elle n'est pas servie";
    model.apply(status);
    EXPECT_EQ(model.take_changed(), std::vector<int>{10});
    EXPECT_EQ(tile_json(model, 10, start)["problem"],
              "p10.nr3 porte une requête, mais le serveur ne peut pas y écrire (droits du "
              "fichier); elle n'est pas servie");
    // Other names ending in .nr3 are no station's.
    status.text = "service: xp11.nr3 ne peut pas être ouvert";
    model.apply(status);
    EXPECT_TRUE(model.take_changed().empty());
    model.apply(served(10, 1s));
    EXPECT_FALSE(tile_json(model, 10, start + 1s).contains("problem"));
    // A status without a line (the directories changed) keeps the line shown; it tells nothing
    // new of the station.
    status.text = "service: p10.nr3 ne peut pas être ouvert (accès refusé)";
    model.apply(status);
    model.apply(served(10, 2s));
    model.take_changed();
    model.apply(NetworkStatus{});
    EXPECT_EQ(model.status().text, "service: p10.nr3 ne peut pas être ouvert (accès refusé)");
    EXPECT_TRUE(model.take_changed().empty());
    EXPECT_FALSE(tile_json(model, 10, start + 2s).contains("problem"));
}

TEST(NetworkModel, TheFallBackKeepsItsReasonWhateverStatusComesAfter) {
    NetworkModel model(start);
    NetworkStatus status;
    status.text = "service: rotation";
    model.apply(status);
    EXPECT_EQ(model.fallback_reason(), "");
    status.text =
        "service: le répertoire de départ ne peut pas être surveillé; polling jusqu'à la fin";
    status.polling_for_good = true;
    model.apply(status);
    status.text = "service: B: vaut /srv/b/";
    model.apply(status);
    const auto json = status_json(model, ServerFacts{}, start, false);
    EXPECT_EQ(json["status_line"], "service: B: vaut /srv/b/");
    EXPECT_EQ(
        json["fallback_reason"],
        "service: le répertoire de départ ne peut pas être surveillé; polling jusqu'à la fin");
}

TEST(NetworkModel, FilesChangeWithRequestsThatWriteAndAPrintNamesItsStation) {
    NetworkModel model(start);
    for (const char* command : {"ouvfl", "lirfi", "catp", "date", "chbin"}) {
        model.apply(served(1, 1s, command));
    }
    EXPECT_FALSE(model.take_files_changed().any());
    // A file created on B:, then written: B: alone.
    RequestEvent create = served(1, 1s, "crefi");
    create.request.opened = {{1, "B:NOTES.TXT"}, {4, "A:JEU.DAT"}, {2, "B:OUT.DAT"}};
    model.apply(create);
    EXPECT_FALSE(model.take_files_changed().unit_a);
    RequestEvent write = served(1, 1s, "ecrfi");
    write.request.opened = {{2, "B:OUT.DAT"}};
    model.apply(write);
    const FilesChanged written = model.take_files_changed();
    EXPECT_TRUE(!written.unit_a && written.unit_b && !written.spool);
    EXPECT_FALSE(model.take_files_changed().any());
    // Its close: the file held before names the unit.
    RequestEvent close = served(1, 1s, "ferfi");
    close.request.opened = {};
    model.apply(close);
    const FilesChanged closed = model.take_files_changed();
    EXPECT_TRUE(!closed.unit_a && closed.unit_b);
    // A removal: either unit.
    model.apply(served(1, 1s, "supfi"));
    const FilesChanged removed = model.take_files_changed();
    EXPECT_TRUE(removed.unit_a && removed.unit_b);
    model.apply(served(9, 2s, "imprim"));
    const FilesChanged printed = model.take_files_changed();
    EXPECT_TRUE(printed.spool && !printed.unit_b);
    const auto json = status_json(model, ServerFacts{}, start + 2s, false);
    EXPECT_EQ(json["last_print"]["station"], 9);
}

TEST(WebJson, ErrorsInTheOperatorsWordsAndWhatIsNoFailure) {
    NetworkModel model(start);
    model.apply(served(1, 1s, "catp", 133));
    EXPECT_EQ(tile_json(model, 1, start + 1s)["last"]["error_text"], "fin du catalogue");
    EXPECT_EQ(tile_json(model, 1, start + 1s)["last"]["failed"], false);
    model.apply(served(2, 1s, "ouvfl", 250));
    EXPECT_EQ(tile_json(model, 2, start + 1s)["last"]["error_text"], "erreur 250");
    EXPECT_EQ(tile_json(model, 2, start + 1s)["last"]["failed"], true);
    // A boot whose signature is not in NR3.DAT has no reply: no error code, what happened.
    model.apply(served(3, 1s, "dkboot", 255));
    const auto last = tile_json(model, 3, start + 1s)["last"];
    EXPECT_TRUE(last["error"].is_null());
    EXPECT_EQ(last["error_text"], "signature de l'application non trouvée dans nr3.dat");
    EXPECT_EQ(last["failed"], true);
    // A boot that found its application was served as chbin.
    RequestEvent booted = served(4, 1s, "dkboot", 0);
    booted.request.served_as = "chbin";
    model.apply(booted);
    EXPECT_EQ(tile_json(model, 4, start + 1s)["last"]["failed"], false);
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
    const auto after_clear = nlohmann::json::parse(log_text(model, 0, 10));
    EXPECT_EQ(after_clear["cleared_after"], NetworkModel::log_capacity + 10);
    ASSERT_EQ(after_clear["lines"].size(), 1u);
    EXPECT_EQ(after_clear["lines"][0]["id"], NetworkModel::log_capacity + 11);
}

// The reader gathers: what is pushed meanwhile waits (and does not end the rest); a close does.
TEST(EventQueue, ARestEndsAtItsDeadlineOrAtTheCloseNotAtAPush) {
    EventQueue queue(8);
    std::thread pusher([&] { queue.push(LogLineEvent{"1"}); });
    EXPECT_FALSE(queue.rest_until(Clock::now() + 50ms));
    pusher.join();
    EXPECT_EQ(queue.take(Clock::now()).size(), 1u);
    const auto asked = Clock::now();
    std::thread closer([&] { queue.close(); });
    EXPECT_TRUE(queue.rest_until(asked + 60s));
    EXPECT_LT(Clock::now() - asked, 30s);  // the close ended it, not the deadline
    closer.join();
}

TEST(EventQueue, AFullQueueDropsLogLinesAsAGapAndNeverAStatusOrAClear) {
    EventQueue queue(2);
    EXPECT_TRUE(queue.push(LogLineEvent{"1"}));
    EXPECT_TRUE(queue.push(LogLineEvent{"2"}));
    EXPECT_FALSE(queue.push(LogLineEvent{"3"}));
    EXPECT_FALSE(queue.push(LogLineEvent{"4"}));
    EXPECT_TRUE(queue.push(LogClearedEvent{}));
    NetworkStatus status;
    status.polling_for_good = true;
    EXPECT_TRUE(queue.push(status));
    EXPECT_FALSE(queue.push(LogLineEvent{"5"}));
    // Requests are taken up to twice the capacity.
    EXPECT_FALSE(queue.push(served(1, 1s)));
    EXPECT_EQ(queue.dropped(), 4u);
    const auto taken = queue.take(Clock::now());
    ASSERT_EQ(taken.size(), 6u);
    EXPECT_EQ(std::get<LogLineEvent>(taken[1]).line, "2");
    EXPECT_EQ(std::get<LogGapEvent>(taken[2]).lines, 2u);
    EXPECT_TRUE(std::holds_alternative<LogClearedEvent>(taken[3]));
    EXPECT_TRUE(std::get<NetworkStatus>(taken[4]).polling_for_good);
    EXPECT_EQ(std::get<LogGapEvent>(taken[5]).lines, 1u);
    // The model skips the ids of the lines lost: the reader sees the gap.
    NetworkModel model(start);
    for (const WebEvent& event : taken) {
        model.apply(event);
    }
    model.apply(LogLineEvent{"6"});
    EXPECT_EQ(model.log_after(0, 10).back().id, 6u);
    EXPECT_EQ(model.log_lines_lost(), 3u);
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
