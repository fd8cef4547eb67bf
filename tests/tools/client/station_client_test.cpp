// The station side of the mailbox exchange, against the core's own service cycle and against
// a server that never answers.
#include <gtest/gtest.h>

#include <atomic>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <thread>
#include <utility>
#include <vector>

#include "client/station_client.hpp"
#include "support/station_harness.hpp"

namespace quorvel::client {
namespace {

using namespace std::chrono_literals;

// Runs the exchange on a thread while this thread ticks the core.
StationReply exchange_with_core(test::StationHarness& harness, int station,
                                const std::function<StationReply(StationClient&)>& exchange) {
    StationClient client(harness.dir().path(), station, 5s);
    std::atomic<bool> done = false;
    StationReply reply;
    std::thread runner([&] {
        reply = exchange(client);
        done = true;
    });
    while (!done) {
        harness.visit_next_station();
        std::this_thread::sleep_for(200us);
    }
    runner.join();
    return reply;
}

TEST(StationClient, PostsARequestTheCoreServesAndReadsTheReply) {
    test::StationHarness harness({{"APP", 1, "APP", "BIN"}});
    // A mailbox left long by an earlier exchange: it is emptied before the request is posted.
    test::write_file(harness.dir().mailbox(7), Bytes(5000, 0));
    StationRequest request;
    request.application_task = 0x21;  // no command: the server answers 1, 0
    request.length = 4;
    const StationReply reply = exchange_with_core(
        harness, 7, [&](StationClient& client) { return client.exchange(request); });
    ASSERT_TRUE(reply.has_reply());
    EXPECT_EQ(reply.count(), 1);
    EXPECT_EQ(reply.error(), 0);
    EXPECT_EQ(reply.mailbox[0], 0);
    EXPECT_EQ(reply.mailbox[2], 9);
    EXPECT_EQ(reply.mailbox[3], 0x21);
    EXPECT_TRUE(reply.data().empty());
    EXPECT_EQ(reply.mailbox.size(), 66u);
}

// Posting over the old bytes: what the request and the reply do not cover stays.
TEST(StationClient, KeptOldBytesStayPastTheReply) {
    test::StationHarness harness({{"APP", 1, "APP", "BIN"}});
    test::write_file(harness.dir().mailbox(7), Bytes(300, 0xAB));
    StationRequest request;
    request.application_task = 0x21;  // no command: the server answers 1, 0
    request.length = 4;
    const StationReply reply = exchange_with_core(harness, 7, [&](StationClient& client) {
        client.keep_old_bytes(true);
        return client.exchange(request);
    });
    ASSERT_EQ(reply.mailbox.size(), 300u);
    EXPECT_EQ(reply.mailbox[0], 0);
    EXPECT_EQ(reply.count(), 1);
    EXPECT_EQ(reply.error(), 0);
    EXPECT_EQ(reply.mailbox[4], 0);  // the request block was written whole
    EXPECT_EQ(reply.mailbox[66], 0xAB);
    EXPECT_EQ(reply.mailbox[299], 0xAB);
}

TEST(StationClient, DataRunsFromByte128ToTheEndOfWhatTheServerWrote) {
    test::TempStartDirectory dir;
    StationClient client(dir.path(), 3, 5s);
    // A stand-in server: waits for the request, writes a reply and 300 data bytes, then byte 0.
    std::thread server([&] {
        for (;;) {
            const Bytes mailbox = test::read_file(dir.mailbox(3));
            if (!mailbox.empty() && mailbox[0] != 0 && mailbox.size() > 1 && mailbox[1] == 0) {
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        Bytes mailbox = test::read_file(dir.mailbox(3));
        mailbox.resize(128 + 300, 0x5A);
        mailbox[64] = 4;
        mailbox[65] = 0;
        mailbox[0] = 0;
        test::write_file(dir.mailbox(3), mailbox);
    });
    StationRequest request;
    request.application_task = 0x37;
    const StationReply reply = client.exchange(request);
    server.join();
    EXPECT_EQ(reply.count(), 4);
    EXPECT_EQ(reply.data().size(), 300u);
}

TEST(StationClient, WithoutAServerTimesOutAndWithdrawsTheRequest) {
    test::TempStartDirectory dir;
    StationClient client(dir.path(), 31, 50ms);
    StationRequest request;
    request.application_task = 0x20;
    request.length = 4;
    try {
        client.exchange(request);
        FAIL() << "no timeout";
    } catch (const ExchangeError& error) {
        EXPECT_EQ(error.kind(), ExchangeError::Kind::timeout);
    }
    // Still posted, but byte 1 keeps a server that starts later from serving it.
    const Bytes mailbox = test::read_file(dir.mailbox(31));
    ASSERT_GE(mailbox.size(), 4u);
    EXPECT_EQ(mailbox[0], 4);
    EXPECT_EQ(mailbox[1], 1);
    // A withdrawn request does not block the next exchange.
    EXPECT_THROW(client.exchange(request), ExchangeError);
    EXPECT_EQ(test::read_file(dir.mailbox(31))[1], 1);
}

#ifndef _WIN32
// A station creates its mailbox with 0666 less the umask: in a classroom set-up (umask 002) the
// server, of the station's group, can write the reply.
class MailboxMode : public ::testing::TestWithParam<std::pair<mode_t, mode_t>> {};

TEST_P(MailboxMode, IsTheUsualModeLessTheUmask) {
    const auto [mask, expected] = GetParam();
    test::TempStartDirectory dir;
    const mode_t old_mask = ::umask(mask);
    StationClient client(dir.path(), 12, 20ms);
    StationRequest request;
    EXPECT_THROW(client.exchange(request), ExchangeError);  // nobody answers
    ::umask(old_mask);
    struct stat status {};
    ASSERT_EQ(::stat(dir.mailbox(12).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, expected);
}

INSTANTIATE_TEST_SUITE_P(Umasks, MailboxMode,
                         ::testing::Values(std::pair<mode_t, mode_t>{002, 0664},
                                           std::pair<mode_t, mode_t>{022, 0644},
                                           std::pair<mode_t, mode_t>{077, 0600}));
#endif

// A client keeps its mailbox open between exchanges: a second exchange after the server
// answered the first is served and read back whole, on the same watch.
TEST(StationClient, ServesManyExchangesInARow) {
    test::StationHarness harness({{"APP", 1, "APP", "BIN"}});
    StationClient client(harness.dir().path(), 9, 5s);
    std::atomic<bool> done = false;
    std::vector<StationReply> replies;
    std::thread runner([&] {
        StationRequest request;
        request.application_task = 0x21;  // no command: the server answers 1, 0
        request.length = 4;
        for (int i = 0; i < 20; ++i) {
            request.block[10] = static_cast<std::uint8_t>(i);
            replies.push_back(client.exchange(request));
        }
        done = true;
    });
    while (!done) {
        harness.visit_next_station();
        std::this_thread::sleep_for(200us);
    }
    runner.join();
    ASSERT_EQ(replies.size(), 20u);
    for (std::size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(replies[i].mailbox.size(), 66u);
        EXPECT_EQ(replies[i].mailbox[0], 0);
        EXPECT_EQ(replies[i].mailbox[10], i);
        EXPECT_EQ(replies[i].error(), 0);
    }
}

}  // namespace
}  // namespace quorvel::client
