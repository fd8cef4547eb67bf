/*
 * Checks StationMailbox against a real file in a temporary start directory: opening refuses
 * missing files, links and FIFOs, is_pending follows bytes 0 and 1, reads are big-endian and give
 * 255 past the end of the file, and writes grow the file. The offsets these tests rely on are that
 * the reply starts at byte 64 and data offsets count from byte 128, so data offset 70 is file byte
 * 198. A change to byte 0 reaches the file only when the mailbox is destroyed, so tests that
 * inspect the file close the mailbox first.
 */
#include "exchange/station_mailbox.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/case_name.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::test {
namespace {

class StationMailboxTest : public ::testing::Test {
  protected:
    // Writes bytes as the mailbox file of station 1, then opens it; an empty Bytes still gives a
    // file that opens.
    std::optional<StationMailbox> open_with(const Bytes& bytes) {
        write_file(path(), bytes);
        return StationMailbox::open(path().string());
    }
    std::filesystem::path path() const { return dir_.mailbox(1); }
    TempStartDirectory dir_;
};

TEST_F(StationMailboxTest, MissingMailboxIsNeitherOpenedNorCreated) {
    EXPECT_FALSE(StationMailbox::open(path().string()));
    EXPECT_FALSE(std::filesystem::exists(path()));
}

// A mailbox that is a link would have its bytes 0 and 64.. written into whatever it names; one
// that is a FIFO would block the tick. Neither is served.
#ifndef _WIN32  // FIFOs, and links that a test may make without privileges
TEST_F(StationMailboxTest, LinksAndEntriesThatAreNoRegularFileAreSkipped) {
    const auto outside = dir_.path() / "outside.bin";
    write_file(outside, request(9, 0x31));
    std::filesystem::create_symlink(outside, path());
    EXPECT_FALSE(StationMailbox::open(path().string()));
    std::filesystem::remove(path());
    std::filesystem::create_symlink(dir_.path() / "nothing", path());
    EXPECT_FALSE(StationMailbox::open(path().string()));
    // The dangling link's target must stay absent, so open neither follows the link nor creates
    // what it names.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "nothing"));
    std::filesystem::remove(path());
    ASSERT_EQ(::mkfifo(path().c_str(), 0644), 0);
    EXPECT_FALSE(StationMailbox::open(path().string()));
    // The file the first link named keeps its bytes, so nothing was written through the link.
    EXPECT_EQ(read_file(outside), request(9, 0x31));
}
#endif

struct PendingCase {
    const char* name;
    Bytes bytes;
    bool pending;
};

class PendingRule : public StationMailboxTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingRule, TellsARequestFromAnIdleOrHeldMailbox) {
    auto mailbox = open_with(GetParam().bytes);
    ASSERT_TRUE(mailbox);
    EXPECT_EQ(mailbox->is_pending(), GetParam().pending);
}

// In these cases a mailbox is pending when byte 1 reads 0 and byte 0 is not 0: {5, 0} and {255, 0}
// are pending, {5, 1} is held, {0, 0, ...} is served, and a file shorter than two bytes reads 255
// at byte 1, so it is never pending.
INSTANTIATE_TEST_SUITE_P(
    StationMailbox, PendingRule,
    ::testing::Values(PendingCase{"empty: byte 0 reads 255, byte 1 reads 255", {}, false},
                      PendingCase{"one byte: byte 1 reads 255", {5}, false},
                      PendingCase{"held by the station", {5, 1}, false},
                      PendingCase{"two bytes are enough", {5, 0}, true},
                      PendingCase{"served", {0, 0, 9, 0x20}, false},
                      PendingCase{"byte 0 of 255", {255, 0}, true}),
    NamedCase());

TEST_F(StationMailboxTest, ReadsAreBigEndianAnd255PastTheEnd) {
    Bytes bytes(200, 0);
    bytes[4] = 0x12;
    bytes[5] = 0x34;
    bytes[12] = 0xAB;
    bytes[13] = 0xCD;
    bytes[14] = 0xEF;
    bytes[150] = 7;
    auto mailbox = open_with(bytes);
    ASSERT_TRUE(mailbox);
    EXPECT_EQ(mailbox->read_be16(4), 0x1234);
    EXPECT_EQ(mailbox->read_be24(12), 0xABCDEFu);
    EXPECT_EQ(mailbox->read_byte(15), 0);
    EXPECT_EQ(mailbox->read_byte(150), 7);
    EXPECT_EQ(mailbox->read_byte(151), 0);
    EXPECT_EQ(mailbox->read_byte(200), 255);
    // Byte 199 is the last in the file and byte 200 reads 255, so the pair gives 0x00FF.
    EXPECT_EQ(mailbox->read_be16(199), 0x00FF);

    std::array<std::uint8_t, 4> run{};
    mailbox->read_bytes(126, run);  // across the cached block and the file
    EXPECT_EQ(run, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    mailbox->read_data(70, run);  // bytes 198..201
    EXPECT_EQ(run, (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
}

TEST_F(StationMailboxTest, WritesExtendTheFileAndReadBack) {
    {
        auto mailbox = open_with({5, 0});
        ASSERT_TRUE(mailbox);
        mailbox->mark_served();
        // A reply with no data fills only bytes 64 and 65, so byte 66 still reads 255 until
        // write_data grows the file.
        mailbox->write_reply(ErrorCode::none);
        EXPECT_EQ(mailbox->read_byte(0), 0);
        EXPECT_EQ(mailbox->read_byte(30), 0);  // the gap the host filled
        EXPECT_EQ(mailbox->read_byte(64), 1);
        EXPECT_EQ(mailbox->read_byte(66), 255);
        const std::array<std::uint8_t, 3> data{1, 2, 3};
        // Data offset 10 lands at file byte 128 + 10 = 138, so the three bytes take 138..140 and
        // the file becomes 141 bytes long, with byte 100 in the gap reading 0.
        mailbox->write_data(10, data);
        EXPECT_EQ(mailbox->read_byte(139), 2);
        EXPECT_EQ(mailbox->read_byte(100), 0);
    }
    // Read after the mailbox's scope has closed, so the byte-0 change is in the file by now.
    const Bytes after = read_file(path());
    ASSERT_EQ(after.size(), 141u);
    EXPECT_EQ(after[0], 0);
    EXPECT_EQ(after[64], 1);
    EXPECT_EQ(after[65], 0);
    EXPECT_EQ(after[140], 3);
}

TEST_F(StationMailboxTest, ByteZeroReachesTheFileOnlyWhenTheMailboxCloses) {
    auto mailbox = open_with({7, 0, 9, 0x38});
    ASSERT_TRUE(mailbox);
    mailbox->mark_served();
    mailbox->write_reply(ErrorCode::none);
    EXPECT_EQ(read_file(path())[0], 7);  // the station still sees its request posted
    EXPECT_EQ(mailbox->read_byte(0), 0);
    // Destroying the mailbox is what writes byte 0 out.
    mailbox.reset();
    EXPECT_EQ(read_file(path())[0], 0);
}

TEST_F(StationMailboxTest, ShorterReplyLeavesTheLaterBytesOfTheFormerOne) {
    // Byte 0 is 1 and bytes 64..72 hold their own offsets, so any byte the reply leaves alone can
    // be told by its value.
    Bytes bytes(73, 0);
    bytes[0] = 1;
    for (int i = 64; i < 73; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    {
        auto mailbox = open_with(bytes);
        ASSERT_TRUE(mailbox);
        const std::array<std::uint8_t, 1> own{42};
        mailbox->write_reply(ErrorCode::not_found, own);
    }
    const Bytes after = read_file(path());
    // A not_found reply with one data byte rewrites bytes 64..66 only; bytes 67..72 keep their
    // values from before.
    EXPECT_EQ(after[64], 2);
    EXPECT_EQ(after[65], 134);
    EXPECT_EQ(after[66], 42);
    EXPECT_EQ(after[67], 67);
    EXPECT_EQ(after[72], 72);
}

}  // namespace
}  // namespace quorvel::test
