// lirfi and ecrfi on a file of 1000 data bytes.
#include "disk/read_write_handlers.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <filesystem>
#include <fstream>

#include "support/disk_station.hpp"
#include "support/file_size_limit.hpp"

namespace quorvel::test {
namespace {

// Each test gets its own StationHarness; the constructor writes DATA.BIN and opens it with ouvfe,
// so number 1 is open for writing on a file whose header holds the end position 1128, which is 128
// header bytes plus the 1000 data bytes.
class ReadWriteTest : public ::testing::Test {
  protected:
    // DATA.BIN holds 1000 numbered data bytes, open for writing as number 1.
    ReadWriteTest() {
        write_file(path(), disk_file(numbered(1000)));
        // Reply byte 1 is the open's error. The later opens in these tests read the number they
        // were given from reply byte 2 and expect 2, the one after this open's 1.
        EXPECT_EQ(reply(file_request(task::ouvfe, 2, "DATA", "BIN"))[1], 0);
    }
    std::filesystem::path path() { return harness_.dir().work_dir() / "DATA.BIN"; }
    Bytes serve(const Bytes& request) { return harness_.serve(1, request); }
    Bytes reply(const Bytes& request) { return reply_of(serve(request)); }
    Bytes lirfi(std::uint32_t offset, std::uint16_t count, std::uint8_t number = 1) {
        Bytes sent = transfer_request(task::lirfi, number, offset, count);
        // The request is padded to the whole mailbox, 128 bytes of request area plus 30000 of
        // data, all 0xCC. The first byte after the delivered count must still read 0xCC, which
        // shows that no more bytes were written.
        sent.resize(128 + 30000, 0xCC);  // shows which bytes of the data area are written
        return serve(sent);
    }
    Bytes ecrfi(std::uint32_t offset, const Bytes& data, std::uint8_t number = 1) {
        return reply(transfer_request(task::ecrfi, number, offset,
                                      static_cast<std::uint16_t>(data.size()), data));
    }
    // Header bytes 19..21, read without reading the rest of the file.
    Bytes header_end() {
        // The three bytes hold the end position, low byte first: {0x68, 4, 0} is 0x0468 = 1128 =
        // 128 + 1000.
        Bytes bytes(3);
        std::ifstream in(path(), std::ios::binary);
        in.seekg(19);
        in.read(reinterpret_cast<char*>(bytes.data()), 3);
        return bytes;
    }
    std::int32_t data_length(std::uint8_t number = 1) {
        // This is the length the harness keeps for the number. It can differ from the header's end
        // position minus 128, as the two-number test shows.
        return harness_.state().logical_files.slot(number).data_length;
    }

    StationHarness harness_;
};

TEST_F(ReadWriteTest, LirfiDeliversUpToTheDataLength) {
    struct Case {
        std::uint32_t offset;
        std::uint16_t count;
        Bytes reply;
        std::size_t delivered;
    };
    // Each reply is {3, error, count high, count low}. From 950, 100 bytes are asked but only 50
    // lie before the length 1000, so the count is 50 with error 149. From 1000 or beyond nothing
    // comes, also with 149. A count of zero is no error.
    const std::vector<Case> cases = {
        {0, 100, {3, 0, 0, 100}, 100},  {950, 100, {3, 149, 0, 50}, 50},  {999, 1, {3, 0, 0, 1}, 1},
        {1000, 100, {3, 149, 0, 0}, 0}, {0xFFFFFF, 1, {3, 149, 0, 0}, 0}, {0, 0, {3, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const Bytes after = lirfi(c.offset, c.count);
        EXPECT_EQ(reply_of(after), c.reply);
        EXPECT_EQ(slice(after, 128, c.delivered), slice(numbered(1000), c.offset, c.delivered));
        EXPECT_EQ(after[128 + c.delivered], 0xCC);
    }
    harness_.take_log();
    lirfi(950, 100);
    EXPECT_EQ(harness_.take_log(),
              (std::vector<std::string>{
                  "poste 01: longueur=24 - tache reseau=9 - tache application=40",
                  indent + "lirfi = lire dans un fichier",
                  indent + "offset 950, demandés 100, retournés 50",
                  indent + "n° logique 1, erreur 149",
              }));
}

TEST_F(ReadWriteTest, LirfiServes24576BytesAndRefusesMore) {
    write_file(harness_.dir().work_dir() / "BIG.BIN", disk_file(numbered(30000)));
    // BIG.BIN is opened read-only with ouvfl and gets number 2.
    ASSERT_EQ(reply(file_request(task::ouvfl, 2, "BIG", "BIN"))[2], 2);
    const Bytes served = lirfi(10, 24576, 2);
    // 24576 is 0x6000, so the count bytes are 0x60, 0.
    EXPECT_EQ(reply_of(served), (Bytes{3, 0, 0x60, 0}));
    EXPECT_EQ(slice(served, 128, 24576), slice(numbered(30000), 10, 24576));

    harness_.take_log();
    // One byte over the limit answers 160 with a count of 0 and leaves the data area untouched.
    const Bytes refused = lirfi(10, 24577, 2);
    EXPECT_EQ(reply_of(refused), (Bytes{3, 160, 0, 0}));
    EXPECT_EQ(refused[128], 0xCC);
    EXPECT_EQ(harness_.take_log()[2], indent + "offset 10, demandés 24577, retournés 0");
}

TEST_F(ReadWriteTest, NumbersOfNoOpenFileAnswerErrNotOpen) {
    // No open has given out 0 or 7. Both handlers answer 147 for them, and the file keeps its
    // bytes.
    for (const std::uint8_t number : {std::uint8_t{0}, std::uint8_t{7}}) {
        EXPECT_EQ(reply_of(lirfi(0, 10, number)), (Bytes{3, 147, 0, 0}));
        EXPECT_EQ(ecrfi(0, numbered(10), number), (Bytes{1, 147}));
    }
    EXPECT_EQ(read_file(path()), disk_file(numbered(1000)));
}

TEST_F(ReadWriteTest, EcrfiInsideTheDataChangesNeitherHeaderNorLength) {
    harness_.take_log();
    EXPECT_EQ(ecrfi(0, Bytes(10, 0xAB)), (Bytes{1, 0}));
    EXPECT_EQ(harness_.take_log(),
              (std::vector<std::string>{
                  "poste 01: longueur=24 - tache reseau=9 - tache application=41",
                  indent + "ecrfi = écrire dans un fichier",
                  indent + "offset 0, nombre d'octets 10",
                  indent + "n° logique 1, erreur 0",
              }));
    // A write of 10 bytes inside the data leaves the end position at 1128 and the length at 1000.
    // The eleventh data byte is still the file's own.
    EXPECT_EQ(header_end(), (Bytes{0x68, 4, 0}));
    EXPECT_EQ(data_length(), 1000);
    EXPECT_EQ(slice(read_file(path()), 128, 11),
              (Bytes{0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 10}));
}

TEST_F(ReadWriteTest, EcrfiThatGrowsTheFileRecordsItsEndPosition) {
    EXPECT_EQ(ecrfi(1000, numbered(10, 77)), (Bytes{1, 0}));
    // Ten bytes written at 1000 move the end position to 128 + 1010 = 1138, stored as {114, 4, 0}.
    EXPECT_EQ(header_end(), (Bytes{114, 4, 0}));
    EXPECT_EQ(data_length(), 1010);
    const Bytes after = lirfi(1000, 10);
    EXPECT_EQ(reply_of(after), (Bytes{3, 0, 0, 10}));
    EXPECT_EQ(slice(after, 128, 10), numbered(10, 77));

    // A write past the end leaves a gap of zero bytes.
    EXPECT_EQ(ecrfi(2000, numbered(10, 5)), (Bytes{1, 0}));
    // The host file is extended to 128 + 2010 bytes, and the 990 bytes between 1010 and 2000 hold
    // zero.
    EXPECT_EQ(data_length(), 2010);
    const Bytes file = read_file(path());
    ASSERT_EQ(file.size(), 128u + 2010u);
    EXPECT_EQ(slice(file, 128 + 1010, 990), Bytes(990, 0));
    EXPECT_EQ(slice(file, 128 + 2000, 10), numbered(10, 5));

    // Closed and opened again, the file has its grown length.
    EXPECT_EQ(reply(number_request(task::ferfi, 1)), (Bytes{1, 0}));
    // The reopen reply ends with the length, high byte first: 7 * 256 + 218 = 2010.
    EXPECT_EQ(reply(file_request(task::ouvfl, 2, "DATA", "BIN")),
              (Bytes{7, 0, 1, 0, 0, 0, 7, 218}));
}

TEST_F(ReadWriteTest, EcrfiOfNoBytePastTheEndRaisesTheLengthAndTheGapReads255) {
    // A write of no byte at 2000 raises the length and the end position (0x0850 = 2128). The host
    // file keeps its 1128 bytes, so the gap is not stored: lirfi reads it as 255, not as the zero
    // a write with bytes leaves.
    EXPECT_EQ(ecrfi(2000, {}), (Bytes{1, 0}));
    EXPECT_EQ(data_length(), 2000);
    EXPECT_EQ(header_end(), (Bytes{0x50, 8, 0}));  // 2128
    EXPECT_EQ(read_file(path()).size(), 1128u);
    const Bytes after = lirfi(1000, 10);
    EXPECT_EQ(reply_of(after), (Bytes{3, 0, 0, 10}));
    EXPECT_EQ(slice(after, 128, 11),
              (Bytes{255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0xCC}));
}

TEST_F(ReadWriteTest, EcrfiTakesTheWholeCountAnd255PastTheEndOfTheMailbox) {
    // A mailbox that ends after byte 177: 50 bytes there, 50 bytes of 255.
    Bytes sent = transfer_request(task::ecrfi, 1, 0, 100, numbered(50, 9));
    // The request claims 100 bytes but carries 50, so the mailbox is 178 bytes long. All 100 bytes
    // are written, and the 50 that lie past the mailbox go in as 255.
    EXPECT_EQ(reply_of(serve(sent)), (Bytes{1, 0}));
    Bytes expected = numbered(50, 9);
    expected.resize(100, 255);
    EXPECT_EQ(slice(read_file(path()), 128, 100), expected);

    // Above lirfi's limit: all 30000 bytes are written.
    EXPECT_EQ(ecrfi(500, numbered(30000, 3)), (Bytes{1, 0}));
    // ecrfi has no 24576 limit: 30000 bytes at 500 give a length of 30500.
    EXPECT_EQ(data_length(), 30500);
    EXPECT_EQ(slice(read_file(path()), 628, 30000), numbered(30000, 3));
}

TEST_F(ReadWriteTest, EcrfiRefusesWhatItCannotRecordAndChangesNothing) {
    ASSERT_EQ(reply(file_request(task::ouvfl, 2, "DATA", "BIN"))[2], 2);
    const Bytes before = read_file(path());
    struct Case {
        const char* what;
        std::uint8_t number;
        std::uint32_t offset;
        Bytes data;
        std::uint8_t error;
    };
    // Number 2 is read-only (ouvfl), so it gets 147 whatever the offset. The end position, 128 +
    // offset + count, must fit in 24 bits. The first 160 case ends at 0xFFFFFF + 1, and the second
    // at 0xFFFFFF + 128.
    const std::vector<Case> cases = {
        {"read-only number, inside", 2, 0, numbered(10), 147},
        {"read-only number, past the end", 2, 2000, numbered(10), 147},
        {"read-only number, no byte", 2, 5000, {}, 147},
        {"end position past 24 bits", 1, 0xFFFFFF - 128 - 9, numbered(10), 160},
        {"no byte, end position past 24 bits", 1, 0xFFFFFF, {}, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ecrfi(c.offset, c.data, c.number), (Bytes{1, c.error}));
        // After each refusal the file bytes and the lengths of both numbers are unchanged.
        EXPECT_EQ(read_file(path()), before);
        EXPECT_EQ(data_length(1), 1000);
        EXPECT_EQ(data_length(2), 1000);
    }
}

TEST_F(ReadWriteTest, EcrfiUpToTheLargestEndPositionIsRecorded) {
    // An offset of 0xFFFFFF - 138 plus 10 bytes ends exactly at 0xFFFFFF, the largest 24-bit end
    // position. The host file grows to that size.
    EXPECT_EQ(ecrfi(0xFFFFFF - 128 - 10, numbered(10)), (Bytes{1, 0}));
    EXPECT_EQ(header_end(), (Bytes{255, 255, 255}));
    EXPECT_EQ(data_length(), 0xFFFFFF - 128);
    EXPECT_EQ(std::filesystem::file_size(path()), 0xFFFFFFu);
}

TEST_F(ReadWriteTest, EcrfiThatTheHostRefusesAnswersAnErrorAndKeepsTheLength) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no per-process file-size limit to refuse the write";
#else
    Bytes refused;
    Bytes beyond;
    {
        // The file may not grow past 1500 bytes; the mailbox stays below.
        const ScopedFileSizeLimit limit(1500);
        // 1300 + 200 puts the end at 128 + 1500 = 1628, past the 1500-byte limit, so the host
        // refuses the write. The reply carries 134 and the length stays 1000.
        refused = ecrfi(1300, numbered(200));
        // The file stays 1128 bytes long, below the limit, because only the header is rewritten.
        beyond = ecrfi(1400, {});  // grows the header only: accepted
    }
    EXPECT_EQ(refused, (Bytes{1, 134}));
    EXPECT_EQ(beyond, (Bytes{1, 0}));
    EXPECT_EQ(data_length(), 1400);
    EXPECT_EQ(header_end(), (Bytes{0xF8, 5, 0}));  // 1528, from the second request only
#endif
}

// Two numbers open for writing on the same file: a write through the one that knows the shorter
// length never lowers the end position the other one raised.
TEST_F(ReadWriteTest, EcrfiNeverLowersAnEndPositionRaisedThroughAnotherNumber) {
    // A second number is now open for writing on the same file, and it still knows the length
    // 1000.
    ASSERT_EQ(reply(file_request(task::ouvfe, 2, "DATA", "BIN"))[2], 2);
    EXPECT_EQ(ecrfi(1000, numbered(1000, 9)), (Bytes{1, 0}));  // end position 2128
    // Number 2's write ends at 1010, which alone would give the end position 1138. The header
    // keeps the 2128 that number 1 set.
    EXPECT_EQ(ecrfi(1000, numbered(10, 3), 2), (Bytes{1, 0}));
    EXPECT_EQ(header_end(), (Bytes{0x50, 8, 0}));  // still 2128
    EXPECT_EQ(data_length(1), 2000);
    EXPECT_EQ(data_length(2), 1010);  // the number's own length follows its own writes

    // Every acknowledged byte is there for a later open.
    EXPECT_EQ(reply(number_request(task::ferfi, 1)), (Bytes{1, 0}));
    EXPECT_EQ(reply(number_request(task::ferfi, 2)), (Bytes{1, 0}));
    // The reopen reports 7 * 256 + 208 = 2000, the larger of the two lengths.
    EXPECT_EQ(reply(file_request(task::ouvfl, 2, "DATA", "BIN")),
              (Bytes{7, 0, 1, 0, 0, 0, 7, 208}));
    // Number 2's 10 bytes replace the first 10 bytes that number 1 wrote at 1000. The other 990
    // bytes of number 1's write stay in place.
    Bytes expected = numbered(10, 3);
    const Bytes rest = numbered(990, 19);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(slice(read_file(path()), 128 + 1000, 1000), expected);
}

}  // namespace
}  // namespace quorvel::test
