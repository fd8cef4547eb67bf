/*
 * Tests of the date, imprim and clear handlers, each run through a StationHarness that serves a
 * request placed in a station's mailbox. ServicesTest::serve clears the harness log before
 * serving, then keeps only the lines logged after the first, so each test compares just what the
 * handler wrote. date_at skips the harness and calls quorvel::date_at with a chosen host time,
 * gathering the log through its own RecordingFrontEnd. print_request builds an imprim request
 * whose announced count sits in bytes 128 and 129, with the characters after it. Every reply is
 * read from byte 64 of the mailbox.
 */
#include "services/services.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <set>

#include "protocol/task_codes.hpp"
#include "support/station_harness.hpp"

namespace quorvel::test {
namespace {

// Each line a handler logs is expected to start with these 16 spaces.
const std::string indent(16, ' ');

// The caller gives the length to compare: for the date reply, 9 means the length byte 8 plus the 8
// bytes it announces.
Bytes reply_of(const Bytes& mailbox, std::size_t count) {
    return Bytes(mailbox.begin() + 64, mailbox.begin() + 64 + static_cast<std::ptrdiff_t>(count));
}

class ServicesTest : public ::testing::Test {
  protected:
    // Serves a request and returns the mailbox; log() then holds the handler's lines.
    Bytes serve(int station, const Bytes& bytes) {
        // Empties the log so that the lines taken afterwards belong to this request only.
        harness_.take_log();
        Bytes m = harness_.serve(station, bytes);
        const auto lines = harness_.take_log();
        // The first line of the request is dropped, and log_ keeps the rest.
        log_ = std::vector<std::string>(lines.begin() + 1, lines.end());
        // The byte at offset 0 must read 0 once the request has been served.
        EXPECT_EQ(m[0], 0);
        return m;
    }
    // Runs the date handler directly at a given host time.
    std::pair<Bytes, std::vector<std::string>> date_at(std::time_t now) {
        write_file(harness_.dir().mailbox(9), request(9, task::date));
        RecordingFrontEnd front_end;
        EventLog log(front_end);
        {
            auto mailbox = StationMailbox::open(harness_.dir().mailbox(9).string());
            Request r{*mailbox, log, harness_.state().config, 9};
            quorvel::date_at(r, now);
        }
        return {read_file(harness_.dir().mailbox(9)), front_end.log};
    }
    std::filesystem::path spool() { return harness_.dir().path() / "quorvelprinter.txt"; }
    Bytes print_request(const Bytes& characters, std::size_t announced) {
        Bytes bytes = request(9, task::imprim, 130);
        // The count is high byte first: 10 gives 0 and 10, and 65535 gives 255 and 255.
        bytes[128] = static_cast<std::uint8_t>(announced >> 8);
        bytes[129] = static_cast<std::uint8_t>(announced);
        bytes.insert(bytes.end(), characters.begin(), characters.end());
        return bytes;
    }

    StationHarness harness_;
    std::vector<std::string> log_;
};

TEST_F(ServicesTest, DateFollowsTheHostClockInLocalTime) {
    const std::time_t before = std::time(nullptr);
    const Bytes m = serve(6, request(9, task::date));
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(m[64], 8);
    EXPECT_EQ(m[65], 0);
    EXPECT_EQ(m[72], 0);
    std::tm shown{};
    shown.tm_mday = m[66];
    shown.tm_mon = m[67] - 1;
    // The year byte goes into tm_year as it is, because the reply counts years from 1900.
    shown.tm_year = m[68];
    shown.tm_hour = m[69];
    shown.tm_min = m[70];
    shown.tm_sec = m[71];
    shown.tm_isdst = -1;
    // mktime reads the fields as local time, so the served time must fall between the two host
    // readings.
    const std::time_t served = std::mktime(&shown);
    EXPECT_GE(served, before);
    EXPECT_LE(served, after);
    char line[64];
    // The log shows the year minus 100, which counts years from 2000.
    std::snprintf(line, sizeof line, "%02i/%02i/%02i - %02i:%02i:%02i", m[66], m[67], m[68] - 100,
                  m[69], m[70], m[71]);
    EXPECT_EQ(log_, (std::vector<std::string>{indent + "date = demander la date et l'heure",
                                              indent + line}));
}

TEST_F(ServicesTest, DateReplyCountsYearsFrom1900AndTheLogFrom2000) {
    const auto local = [](int year, int month, int day, int hour, int minute, int second) {
        std::tm fields{};
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        fields.tm_hour = hour;
        fields.tm_min = minute;
        fields.tm_sec = second;
        fields.tm_isdst = -1;
        return std::mktime(&fields);
    };
    // For 2025 the reply holds 125 while the log line shows 25.
    const auto [m2025, log2025] = date_at(local(2025, 12, 11, 17, 3, 9));
    EXPECT_EQ(reply_of(m2025, 9), (Bytes{8, 0, 11, 12, 125, 17, 3, 9, 0}));
    EXPECT_EQ(log2025.back(), indent + "11/12/25 - 17:03:09");
    const auto [m2009, log2009] = date_at(local(2009, 2, 3, 4, 5, 6));
    EXPECT_EQ(reply_of(m2009, 9), (Bytes{8, 0, 3, 2, 109, 4, 5, 6, 0}));
    EXPECT_EQ(log2009.back(), indent + "03/02/09 - 04:05:06");
    // 2100 gives 200 in the reply and 100 in the log, since %02i sets only a minimum width.
    const auto [m2100, log2100] = date_at(local(2100, 1, 1, 12, 0, 0));
    EXPECT_EQ(m2100[68], 200);
    EXPECT_EQ(log2100.back(), indent + "01/01/100 - 12:00:00");
}

TEST_F(ServicesTest, ImprimAppendsEveryByteUnchanged) {
    Bytes all_values(256);
    for (std::size_t i = 0; i < all_values.size(); ++i) {
        all_values[i] = static_cast<std::uint8_t>(i);
    }
    const Bytes text{'A', 0, 10, 13, 26, 'Z', 13, 10};
    struct Case {
        int station;
        Bytes characters;  // in the mailbox after the count
        std::size_t announced;
        Bytes printed;
    };
    Bytes long_text(65535);
    for (std::size_t i = 0; i < long_text.size(); ++i) {
        long_text[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    // In case 4, 10 bytes are announced but 4 are given, and the 6 missing bytes print as 255. In
    // case 5, 3 of 8 bytes are announced, and only those 3 are printed.
    const std::vector<Case> cases = {
        {1, {}, 0, {}},
        {2, text, text.size(), text},
        {3, all_values, all_values.size(), all_values},
        {4, {'x', 'y', 'z', 'w'}, 10, {'x', 'y', 'z', 'w', 255, 255, 255, 255, 255, 255}},
        {5, text, 3, {'A', 0, 10}},
        {6, long_text, long_text.size(), long_text},
    };
    // Every case appends to the same spool file, so the expected contents keep growing from case
    // to case.
    Bytes expected;
    for (const Case& c : cases) {
        const Bytes m = serve(c.station, print_request(c.characters, c.announced));
        // Reply of length 1 with error code 0.
        EXPECT_EQ(reply_of(m, 2), (Bytes{1, 0})) << c.announced;
        expected.insert(expected.end(), c.printed.begin(), c.printed.end());
        EXPECT_EQ(read_file(spool()), expected) << c.announced;  // created by the first, count 0
        EXPECT_EQ(log_,
                  (std::vector<std::string>{indent + "imprim = utiliser l'imprimante du central",
                                            indent + std::to_string(c.printed.size()) +
                                                " caractères imprimés, code erreur 0"}));
    }
}

TEST_F(ServicesTest, ImprimReportsAPrinterThatCannotTakeTheText) {
    // A directory in the spool file's place cannot be opened for appending.
    std::filesystem::create_directory(spool());
    const Bytes m = serve(2, print_request({'a', 'b'}, 2));
    // A spool that cannot be opened still gets a reply of length 1, this time carrying code 167.
    EXPECT_EQ(reply_of(m, 2), (Bytes{1, 167}));
    EXPECT_EQ(log_.back(), indent + "0 caractères imprimés, code erreur 167");
    std::filesystem::remove(spool());

#ifndef _WIN32
    // A spool the host accepts to open but refuses to write to: the text is not printed.
    std::filesystem::create_symlink("/dev/full", spool());
    const Bytes full = serve(2, print_request({'a', 'b'}, 2));
    EXPECT_EQ(reply_of(full, 2), (Bytes{1, 167}));
    EXPECT_EQ(log_.back(), indent + "0 caractères imprimés, code erreur 167");
#endif
}

// A spool that is a link (to a file the server may write, or to nothing yet) or a FIFO is an
// unwritable spool: nothing reaches what the link names, and the FIFO is not waited on.
#ifndef _WIN32  // FIFOs, and links that a test may make without privileges
TEST_F(ServicesTest, ImprimNeverWritesThroughALinkOrIntoAFifo) {
    const auto outside = harness_.dir().path() / "outside.txt";
    const auto made_by_link = harness_.dir().path() / "made-by-link.txt";
    write_text(outside, "kept");
    // Each plant puts something other than a regular file where the spool goes. The spool is then
    // removed, so that the next plant can create it.
    const std::vector<std::function<void()>> plants = {
        [&] { std::filesystem::create_symlink(outside, spool()); },
        [&] { std::filesystem::create_symlink(made_by_link, spool()); },
        [&] { ASSERT_EQ(::mkfifo(spool().c_str(), 0644), 0); },
    };
    for (std::size_t i = 0; i < plants.size(); ++i) {
        SCOPED_TRACE(i);
        plants[i]();
        EXPECT_EQ(reply_of(serve(2, print_request({'a', 'b'}, 2)), 2), (Bytes{1, 167}));
        std::filesystem::remove(spool());
    }
    const Bytes kept = read_file(outside);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "kept");
    // A missing target shows that nothing was written through the dangling link.
    EXPECT_FALSE(std::filesystem::exists(made_by_link));
}
#endif

TEST_F(ServicesTest, ClearBetweenCatpAndCatsKeepsTheListing) {
    for (const char* name : {"A.BAS", "B.BAS", "C.BAS"}) {
        write_text(harness_.dir().work_dir() / name, "x");
    }
    const auto catalogue = [](std::uint8_t command) {
        Bytes bytes = request(9, command);
        // Bytes 11 and 5 are set as the handler expects, and the 11-byte filter at byte 12 is all
        // '?', so any name matches.
        bytes[5] = 17;
        bytes[11] = 2;
        std::fill(bytes.begin() + 12, bytes.begin() + 23, '?');
        return bytes;
    };
    std::set<std::string> names;
    // The listing starts with 0x22, and after each clear it goes on with 0x23.
    Bytes m = serve(8, catalogue(0x22));
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(m[67], 1);
        // Each reply carries one entry, whose 11-character name starts at byte 128.
        names.emplace(m.begin() + 128, m.begin() + 139);
        EXPECT_EQ(reply_of(serve(8, request(9, task::clear)), 2), (Bytes{1, 0}));
        m = serve(8, catalogue(0x23));
    }
    // After three names, the next reply's byte 65 must read 134.
    EXPECT_EQ(m[65], 134);
    // Three distinct names show that clear did not restart the listing between calls.
    EXPECT_EQ(names.size(), 3u);
}

}  // namespace
}  // namespace quorvel::test
