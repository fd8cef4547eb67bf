/*
 * Checks the service cycle and the dispatcher: the harness visits stations 1 to 31 in turn, serves
 * a mailbox only on its station's turn and only when its request is not held, and looks up the two
 * task codes in the task table. A code with no entry gets a reply with bytes 64 and 65 set to 1
 * and 0, a log line and an operator notice naming the code in lower-case hex. The task table tests
 * run through every code and check each known one by the title its handler logs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "server/task_table.hpp"
#include "support/station_harness.hpp"

namespace quorvel::test {
namespace {

// Handlers log a command's title on a line indented 16 spaces, as title = text; title_of_served
// relies on the same shape.
const std::string unknown_line = std::string(16, ' ') + "unknown = consigne inconnue";

TEST(ServiceCycle, VisitsStationsOneToThirtyOneInTurn) {
    StationHarness harness;
    // 0 means no station visited yet; after 31 the count wraps to 1, so visit 32 is station 1 and
    // visit 33 station 2.
    EXPECT_EQ(harness.state().current_station, 0);
    std::vector<int> visited;
    for (int i = 0; i < 33; ++i) {
        harness.visit_next_station();
        visited.push_back(harness.state().current_station);
    }
    EXPECT_EQ(visited.front(), 1);
    EXPECT_EQ(visited[30], 31);
    EXPECT_EQ(visited[31], 1);
    EXPECT_EQ(visited[32], 2);
}

TEST(ServiceCycle, OnlyPresentPendingMailboxIsServedOnItsTurn) {
    StationHarness harness;
    harness.take_log();
    write_file(harness.dir().mailbox(7), request(9, 0x21));
    for (int i = 0; i < 6; ++i) {
        harness.visit_next_station();
    }
    // Six ticks reach stations 1 to 6 only: nothing is logged and the mailbox's first byte still
    // holds the 24 that request() wrote; serving sets it to 0.
    EXPECT_TRUE(harness.take_log().empty());
    EXPECT_EQ(read_file(harness.dir().mailbox(7))[0], 24);
    harness.visit_next_station();  // the 7th tick
    EXPECT_EQ(harness.take_log().front(), poste_line(7, 24, 9, 33));
    EXPECT_EQ(read_file(harness.dir().mailbox(7))[0], 0);

    write_file(harness.dir().mailbox(7), request(9, 0x21));
    // From station 7, thirty ticks cover 8 to 31 (24 ticks) and 1 to 6 (6 ticks), so the request
    // is served on the 31st tick and not before.
    for (int i = 0; i < 30; ++i) {
        harness.visit_next_station();
    }
    EXPECT_TRUE(harness.take_log().empty());
    harness.visit_next_station();
    EXPECT_EQ(harness.take_log().size(), 2u);
}

TEST(ServiceCycle, HeldRequestWaitsUntilByteOneIsZero) {
    StationHarness harness;
    Bytes held = request(9, 0x21);
    // A nonzero byte 1 holds the request: the mailbox comes back untouched, byte 0 still 24.
    held[1] = 1;
    EXPECT_EQ(harness.serve(3, held)[0], 24);
    held[1] = 0;
    EXPECT_EQ(harness.serve(3, held)[0], 0);
}

TEST(Dispatcher, UnknownApplicationCodeGetsTheReplyThenTheNotice) {
    StationHarness harness;
    harness.take_log();
    const Bytes after = harness.serve(5, request(9, 0x26, 128, 12));
    EXPECT_EQ(harness.take_log(),
              (std::vector<std::string>{poste_line(5, 12, 9, 38), unknown_line}));
    // The reply still reaches the mailbox, byte 0 cleared and bytes 64 and 65 set, and the notice
    // shows code 0x26 as 26.
    EXPECT_EQ(after[0], 0);
    EXPECT_EQ(after[64], 1);
    EXPECT_EQ(after[65], 0);
    ASSERT_EQ(harness.front_end().notices.size(), 1u);
    EXPECT_EQ(harness.front_end().notices[0].title, " QUORV info");
    EXPECT_EQ(harness.front_end().notices[0].text, "Code tache application inconnu = 26");
}

struct NoticeCase {
    const char* name;
    Bytes mailbox;
    std::string notice;
};

class NoticeTexts : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeTexts, NameTheCodeInLowerCaseHex) {
    StationHarness harness;
    harness.serve(2, GetParam().mailbox);
    ASSERT_EQ(harness.front_end().notices.size(), 1u);
    EXPECT_EQ(harness.front_end().notices[0].text, GetParam().notice);
}

INSTANTIATE_TEST_SUITE_P(
    Dispatcher, NoticeTexts,
    ::testing::Values(
        NoticeCase{"network_10", request(16, 0), "Code tache reseau inconnu = 10"},
        NoticeCase{"application_43", request(9, 0x43), "Code tache application inconnu = 43"},
        NoticeCase{"application_1f", request(9, 0x1F), "Code tache application inconnu = 1f"},
        NoticeCase{"application_2e", request(9, 0x2E), "Code tache application inconnu = 2e"},
        // Codes past the end of the mailbox read as 255.
        NoticeCase{"network_past_the_end", {5, 0}, "Code tache reseau inconnu = ff"},
        NoticeCase{"application_past_the_end", {5, 0, 9}, "Code tache application inconnu = ff"}),
    [](const ::testing::TestParamInfo<NoticeCase>& tested) { return tested.param.name; });

TEST(Dispatcher, PendingTwoByteMailboxGrowsTo66Bytes) {
    StationHarness harness;
    const Bytes after = harness.serve(4, {9, 0});
    // The mailbox holds no application code, which reads as 255; it is extended to 66 bytes so the
    // reply can land at bytes 64 and 65.
    ASSERT_EQ(after.size(), 66u);
    EXPECT_EQ(after[0], 0);
    EXPECT_EQ(after[1], 0);
    EXPECT_EQ(after[64], 1);
    EXPECT_EQ(after[65], 0);
}

// The command whose title the handler logs first when station 2 posts the two task codes: the
// name before " = " on the first line at indent 16 after the "poste" line.
std::string title_of_served(StationHarness& harness, std::uint8_t network,
                            std::uint8_t application) {
    // Clearing first keeps lines from earlier serves out of the search.
    harness.front_end().log.clear();
    harness.serve(2, request(network, application));
    const auto& log = harness.front_end().log;
    // Starting at 1 lets each line be checked against the one before; with no title after a poste
    // line the result is empty.
    for (std::size_t i = 1; i < log.size(); ++i) {
        if (log[i - 1].starts_with("poste") && log[i].starts_with(std::string(16, ' '))) {
            const std::string text = log[i].substr(16);
            return text.substr(0, text.find(" = "));
        }
    }
    return {};
}

TEST(TaskTable, EveryListedCommandHasOneEntry) {
    std::set<std::pair<int, int>> seen;
    // An entry with no application code counts as -1, so such an entry may appear once per network
    // code beside entries with a given code.
    for (const TaskEntry& entry : task_table()) {
        EXPECT_TRUE(seen.insert({entry.network_code, entry.application_code.value_or(-1)}).second)
            << entry.command;
        EXPECT_NE(entry.handler, nullptr) << entry.command;
    }
}

// All 256 application codes under network task 9: the command each one runs, or, for a code no
// command has, the unknown reply and the operator notice naming the code.
TEST(TaskTable, EveryApplicationCodeRunsItsCommandOrGetsTheNotice) {
    const std::map<int, std::string> commands = {
        {0x20, "date"},  {0x22, "catp"},  {0x23, "cats"},   {0x24, "ouvfl"},  {0x25, "ouvfe"},
        {0x27, "crefi"}, {0x28, "lirfi"}, {0x29, "ecrfi"},  {0x2A, "ferfi"},  {0x2B, "resfi"},
        {0x2C, "relfi"}, {0x2D, "supfi"}, {0x30, "imprim"}, {0x31, "sysinf"}, {0x32, "system"},
        {0x37, "chbin"}, {0x38, "clear"}, {0x41, "chaenr"}, {0x42, "supenr"},
    };
    StationHarness harness;
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        // One harness serves every code; notices are cleared before each unknown code so exactly
        // one new notice is expected.
        const TaskEntry* entry = find_task(task_table(), 9, static_cast<std::uint8_t>(code));
        const auto known = commands.find(code);
        if (known != commands.end()) {
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->command, known->second);
            // By its effect: the handler the code runs logs its own title first.
            EXPECT_EQ(title_of_served(harness, 9, static_cast<std::uint8_t>(code)), known->second);
            continue;
        }
        EXPECT_EQ(entry, nullptr);
        harness.front_end().notices.clear();
        const Bytes after = harness.serve(2, request(9, static_cast<std::uint8_t>(code)));
        ASSERT_GE(after.size(), 66u);
        EXPECT_EQ(after[64], 1);
        EXPECT_EQ(after[65], 0);
        char notice[64];
        // %02x gives two lower-case digits, e.g. code 31 prints 1f and code 5 prints 05.
        std::snprintf(notice, sizeof notice, "Code tache application inconnu = %02x", code);
        ASSERT_EQ(harness.front_end().notices.size(), 1u);
        EXPECT_EQ(harness.front_end().notices[0].text, notice);
    }
}

// The boot and the disk emulation take any application code; other network codes none.
TEST(TaskTable, NetworkCodesOtherThanBootEmulationAndApplicationAreUnknown) {
    for (int network = 0; network < 256; ++network) {
        SCOPED_TRACE(network);
        const TaskEntry* entry = find_task(task_table(), static_cast<std::uint8_t>(network), 0x20);
        // Network codes 0 and 8 have one entry for any application code, so looking up 255 returns
        // the same entry as 0x20; code 9 finds date for 0x20.
        if (network == 0 || network == 8) {
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->command, network == 0 ? "dkboot" : "kodost");
            StationHarness harness;
            EXPECT_EQ(title_of_served(harness, static_cast<std::uint8_t>(network), 0x20),
                      entry->command);
            EXPECT_EQ(find_task(task_table(), static_cast<std::uint8_t>(network), 255), entry);
        } else if (network == 9) {
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->command, "date");
        } else {
            EXPECT_EQ(entry, nullptr);
        }
    }
}

}  // namespace
}  // namespace quorvel::test
