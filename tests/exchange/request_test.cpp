// A reply of 0 means the data is in the mailbox: when the mailbox refuses the data area (its
// disk is full; here the host's file-size limit stands for it), chbin, lirfi, chaenr and the
// catalogue answer ERR_NOT_FOUND with nothing announced, and say so in the log.
#include "exchange/request.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <csignal>
#include <functional>

#include "support/disk_station.hpp"
#include "support/file_size_limit.hpp"
#include "support/record_file_builder.hpp"

// A full mailbox is made with a per-process file-size limit, which Windows lacks.
#ifndef _WIN32
namespace quorvel::test {
namespace {

constexpr std::uint8_t not_found = 134;  // the wire value, checked here on its own
const std::string refused_line = indent + "données refusées par la boîte aux lettres, erreur 134";

// Serves request with the mailbox unable to grow past its reply area.
Bytes serve_with_full_mailbox(StationHarness& harness, int station, const Bytes& bytes) {
    const ScopedFileSizeLimit limit(129);  // one data byte fits, the rest is refused
    return harness.serve(station, bytes);
}

TEST(DataRefused, EveryCommandThatDeliversDataAnswersAnErrorInstead) {
    StationHarness harness;
    write_file(harness.dir().work_dir() / "BIG.BIN", disk_file(numbered(5000)));
    RecordFileBuilder record(8);
    record.record(0, 7, 4).last(4, 300);
    write_file(harness.dir().work_dir() / "REC.DAT", record.bytes());
    ASSERT_EQ(reply_of(harness.serve(1, file_request(task::ouvfl, 2, "BIG", "BIN")))[1], 0);

    Bytes chaenr = file_request(task::chaenr, 2, "REC", "DAT");
    chaenr[5] = 200;  // 200 bytes of record 7 from its start
    chaenr[24] = 7;

    struct Case {
        const char* command;
        Bytes request;
        Bytes reply;  // byte 64 and what it announces
    };
    const std::vector<Case> cases = {
        {"chbin", file_request(task::chbin, 2, "BIG", "BIN"), {4, not_found, 0, 0, 0}},
        {"lirfi", transfer_request(task::lirfi, 1, 0, 1000), {3, not_found, 0, 0}},
        {"chaenr", chaenr, {6, not_found, 0, 0, 0xFF, 0, 7}},
        {"catp", catalogue_request(task::catp, 512), {4, not_found, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        harness.take_log();
        const Bytes after = serve_with_full_mailbox(harness, 2, c.request);
        EXPECT_EQ(after.at(0), 0);
        EXPECT_EQ(reply_of(after), c.reply);
        // Nothing of the refused data stays in the mailbox: it keeps the length it had.
        EXPECT_EQ(after.size(), c.request.size());
        const auto log = harness.take_log();
        EXPECT_NE(std::find(log.begin(), log.end(), refused_line), log.end());

        // With room again, the same request is served in full.
        const Bytes served = harness.serve(2, c.request);
        EXPECT_EQ(reply_of(served)[1], std::string(c.command) == "catp" ? 133 : 0);
    }
    // The operator learns why, once for the mailbox and the reason, in the system's words.
    EXPECT_EQ(
        std::count(harness.front_end().status_lines.begin(), harness.front_end().status_lines.end(),
                   "service: p02.nr3 ne peut pas être écrit (taille de fichier limite "
                   "atteinte: File too large)"),
        1);
}

// A mailbox too short for its reply, that the host does not let grow: the operator is told.
TEST(DataRefused, AReplyTheMailboxCannotTakeIsTold) {
    StationHarness harness;
    const Bytes sysinf = request(task::network_application, task::sysinf, mailbox::reply);
    {
        const ScopedFileSizeLimit limit(mailbox::reply);
        harness.serve(4, sysinf);
    }
    EXPECT_EQ(read_file(harness.dir().mailbox(4)).size(), std::size_t{mailbox::reply});
    const auto& told = harness.front_end().status_lines;
    EXPECT_EQ(std::count(told.begin(), told.end(),
                         "service: p04.nr3 ne peut pas être écrit (taille de fichier limite "
                         "atteinte: File too large)"),
              1);
}

// The entries a refused block held are not lost: the listing offers them again.
TEST(DataRefused, RefusedCatalogueBlockIsOfferedAgain) {
    StationHarness harness;
    for (const char* name : {"A.BAS", "B.BAS", "C.BAS"}) {
        write_text(harness.dir().work_dir() / name, "x");
    }
    Bytes small = catalogue_request(task::catp, 512);
    small[4] = 0;
    small[5] = 34;  // two entries per block
    ASSERT_EQ(reply_of(harness.serve(3, small)), (Bytes{4, 0, 0, 2, 1}));
    Bytes more = small;
    more[3] = task::cats;
    EXPECT_EQ(reply_of(serve_with_full_mailbox(harness, 3, more)), (Bytes{4, not_found, 0, 0, 1}));
    const Bytes after = harness.serve(3, more);
    EXPECT_EQ(reply_of(after), (Bytes{4, 133, 0, 1, 1}));
}

}  // namespace
}  // namespace quorvel::test
#endif
