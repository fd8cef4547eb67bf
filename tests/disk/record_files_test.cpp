/*
 * Tests chaenr, which loads one record of a record file. Each test writes a file built with
 * RecordFileBuilder into the work directory, sends a chaenr request with unit, name, record
 * number, offset and length, then decodes the reply fields, the data and the handler's log lines.
 * The record is found by the first directory entry with its number and followed block by block
 * along its chain. Blocks are delivered whole once the offset is reached. The walk stops when the
 * requested length is covered, the chain ends, 508 blocks have been walked or a block reaches past
 * the first 262144 bytes. Failures answer an error with no data.
 */
#include "disk/record_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "protocol/task_codes.hpp"
#include "support/record_file_builder.hpp"
#include "support/station_harness.hpp"

namespace quorvel::test {
namespace {

// Handler log lines start with these 16 spaces; a block line is one with "bloc " at column 16.
const std::string indent(16, ' ');

struct Loaded {
    std::uint8_t error;
    std::uint32_t reply_length;  // bytes 66..67
    Bytes data;                  // the mailbox bytes from 128
    Bytes mailbox;
    std::vector<std::string> log;  // the handler's lines
};

class RecordFileTest : public ::testing::Test {
  protected:
    void install(const RecordFileBuilder& file, const std::string& name = "REC.DAT") {
        write_file(harness_.dir().work_dir() / name, file.bytes());
    }
    Loaded load(std::uint16_t record, std::uint32_t offset, std::uint16_t length,
                std::uint8_t unit = 2, const std::string& name = "REC",
                const std::string& ext = "DAT") {
        // Request layout: the length goes high byte first at 4..5, the record at 23..24, and the
        // 24-bit offset at 25..27. Unit 2 is logged as unite B.
        Bytes bytes = request(task::network_application, task::chaenr);
        set_descriptor(bytes, unit, name, ext);
        bytes[4] = static_cast<std::uint8_t>(length >> 8);
        bytes[5] = static_cast<std::uint8_t>(length);
        bytes[23] = static_cast<std::uint8_t>(record >> 8);
        bytes[24] = static_cast<std::uint8_t>(record);
        bytes[25] = static_cast<std::uint8_t>(offset >> 16);
        bytes[26] = static_cast<std::uint8_t>(offset >> 8);
        bytes[27] = static_cast<std::uint8_t>(offset);
        harness_.take_log();
        Loaded loaded;
        loaded.mailbox = harness_.serve(2, bytes);
        const Bytes& m = loaded.mailbox;
        // Every reply, failed or not, has 0 at byte 0, 6 at 64 and 0xFF at 68, and echoes the
        // record number at 69..70. The error is at 65 and the 16-bit length at 66..67.
        EXPECT_EQ(m[0], 0);
        EXPECT_EQ(m[64], 6);
        EXPECT_EQ(m[68], 0xFF);
        EXPECT_EQ(m[69], record >> 8);
        EXPECT_EQ(m[70], record & 0xFF);
        loaded.error = m[65];
        loaded.reply_length = static_cast<std::uint32_t>(m[66] << 8 | m[67]);
        loaded.data = Bytes(m.begin() + 128, m.end());
        const auto log = harness_.take_log();
        // The first log line is the station line. Dropping it puts the handler's name line at
        // log[0], the size line at log[2] and the first block line at log[4].
        loaded.log = std::vector<std::string>(log.begin() + 1, log.end());  // after "poste"
        return loaded;
    }
    StationHarness harness_;
};

Bytes join(std::initializer_list<Bytes> pieces) {
    Bytes all;
    for (const Bytes& piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

TEST_F(RecordFileTest, DeliversTheRecordAlongItsChainWithItsLogLines) {
    // record(entry, record number, first block) adds a directory entry. full(block, next) and
    // last(block, byte count) build the chain. Record 3 runs through 4, 7, 5: 512 + 512 + 100 =
    // 1124 bytes, in a file of 10 × 512 = 5120 bytes.
    RecordFileBuilder file(10);
    file.record(0, 7, 9).record(1, 3, 4).full(4, 7).full(7, 5).last(5, 100);
    install(file);
    const Loaded loaded = load(3, 0, 0xFFFF);
    EXPECT_EQ(loaded.error, 0);
    EXPECT_EQ(loaded.reply_length, 1124u);
    EXPECT_EQ(loaded.data,
              join({file.slice(4, 0, 512), file.slice(7, 0, 512), file.slice(5, 0, 100)}));
    EXPECT_EQ(loaded.log, (std::vector<std::string>{
                              indent + "chaenr = charger un enregistrement",
                              indent + "unite B, nom REC.DAT",
                              indent + "taille du fichier = 5120 octets",
                              indent + "enregistrement demandé 3, offset 0, longueur 65535",
                              indent + "bloc 4, position 1032, taille 512",
                              indent + "bloc 7, position 1038, taille 512",
                              indent + "bloc 5, position 1034, taille 100",
                              indent + "longueur retournée 1124, erreur 0",
                          }));
}

TEST_F(RecordFileTest, OffsetAndRequestedLengthDecideWhichWholeBlocksGoOut) {
    RecordFileBuilder file(10);
    file.record(0, 3, 4).full(4, 7).full(7, 5).last(5, 100);
    file.record(1, 8, 6).last(6, 1000);   // a last block running on into block 7
    file.record(2, 9, 8).raw(8, 0x8000);  // a last block holding nothing
    install(file);
    struct Case {
        std::uint16_t record;
        std::uint32_t offset;
        std::uint16_t length;
        Bytes data;
        int blocks_logged;
    };
    // The walk stops after the first block that brings the delivered bytes up to the length. So
    // with length 0 block 4 still goes out whole, and length 600 ends after block 7. Offset 600
    // starts 88 bytes into block 7. Skipped blocks are still logged. Record 8 sends block 6's
    // whole 1000 bytes for a length of 1.
    const std::vector<Case> cases = {
        {3, 0, 0, file.slice(4, 0, 512), 1},
        {3, 0, 600, join({file.slice(4, 0, 512), file.slice(7, 0, 512)}), 2},
        {3, 0, 1024, join({file.slice(4, 0, 512), file.slice(7, 0, 512)}), 2},
        {3, 600, 0xFFFF, join({file.slice(7, 88, 424), file.slice(5, 0, 100)}), 3},
        {3, 600, 0, {}, 1},
        {3, 1050, 1, file.slice(5, 26, 74), 3},
        {3, 1124, 10, {}, 3},
        {3, 5000, 10, {}, 3},
        {8, 0, 1, file.slice(6, 0, 1000), 1},
        {9, 0, 100, {}, 1},
    };
    for (const Case& c : cases) {
        const Loaded loaded = load(c.record, c.offset, c.length);
        const std::string label = std::to_string(c.record) + "/" + std::to_string(c.offset) + "/" +
                                  std::to_string(c.length);
        EXPECT_EQ(loaded.error, 0) << label;
        EXPECT_EQ(loaded.reply_length, c.data.size()) << label;
        EXPECT_EQ(loaded.data, c.data) << label;
        EXPECT_EQ(std::count_if(loaded.log.begin(), loaded.log.end(),
                                [](const std::string& line) { return line.find("bloc ") == 16; }),
                  c.blocks_logged)
            << label;
    }
    EXPECT_EQ(load(9, 0, 100).log[4], indent + "bloc 8, position 1040, taille 0");
}

TEST_F(RecordFileTest, FirstDirectoryEntryWithTheNumberWins) {
    RecordFileBuilder file(10);
    file.record(3, 0, 5).last(5, 10);
    // Entries 4 and 9 both carry record number 9, and entry 4 comes first, so record 9 follows
    // block 6.
    file.record(4, 9, 6).last(6, 20).record(9, 9, 7).last(7, 30);
    install(file);
    EXPECT_EQ(load(0, 0, 100).data, file.slice(5, 0, 10));
    EXPECT_EQ(load(9, 0, 100).data, file.slice(6, 0, 20));
}

TEST_F(RecordFileTest, LoopingChainStopsAfter508Blocks) {
    RecordFileBuilder file(6);
    // Blocks 4 and 5 point at each other, so the chain never ends. Block 4 is at even places in
    // the walk and block 5 at odd ones, so the 508th is block 5.
    file.record(0, 1, 4).full(4, 5).full(5, 4);
    install(file);
    // Skipping all but the last of 508 blocks: the 508th block (block 5) is delivered, then
    // the walk stops although fewer bytes than requested went out.
    const Loaded loaded = load(1, 507 * 512, 0xFFFF);
    EXPECT_EQ(loaded.error, 0);
    EXPECT_EQ(loaded.data, file.slice(5, 0, 512));
    // The log holds 4 opening lines, one line per walked block and one closing line.
    EXPECT_EQ(loaded.log.size(), 4u + 508u + 1u);
    EXPECT_EQ(loaded.log[4 + 507], indent + "bloc 5, position 1034, taille 512");

    // The reply carries the low 16 bits of the length: 128 blocks of 512 bytes give 0, 0.
    const Loaded long_record = load(1, 0, 0xFFFF);
    EXPECT_EQ(long_record.data.size(), 65536u);
    EXPECT_EQ(long_record.reply_length, 0u);
    EXPECT_EQ(long_record.log.back(), indent + "longueur retournée 65536, erreur 0");
}

TEST_F(RecordFileTest, OnlyTheFirst262144BytesAreRead) {
    RecordFileBuilder file(600);
    // The builder makes 600 blocks, but only 262144 bytes (512 blocks) are read. Blocks 510 and
    // 511 end exactly at 512 × 512.
    file.record(0, 1, 510).full(510, 511).last(511, 512);  // ends exactly at the image's end
    install(file);
    const Loaded whole = load(1, 0, 0xFFFF);
    EXPECT_EQ(whole.log[2], indent + "taille du fichier = 262144 octets");
    EXPECT_EQ(whole.data, join({file.slice(510, 0, 512), file.slice(511, 0, 512)}));

    // A last block reaching past the image ends the walk with what was delivered.
    RecordFileBuilder past(600);
    // Block 511's 0x1FFF bytes reach past the image, so only block 510 goes out. Record 2's block
    // 520 lies wholly outside: it is logged, and nothing is delivered.
    past.record(0, 1, 510).full(510, 511).last(511, 0x1FFF);
    past.record(1, 2, 520).last(520, 10);
    install(past);
    const Loaded cut = load(1, 0, 0xFFFF);
    EXPECT_EQ(cut.error, 0);
    EXPECT_EQ(cut.data, past.slice(510, 0, 512));
    EXPECT_EQ(cut.log.back(), indent + "longueur retournée 512, erreur 0");
    const Loaded outside = load(2, 0, 0xFFFF);
    EXPECT_EQ(outside.error, 0);
    EXPECT_TRUE(outside.data.empty());
    EXPECT_EQ(outside.log[4], indent + "bloc 520, position 2064, taille 10");
}

TEST_F(RecordFileTest, BytesTheFileDoesNotHoldCountAsZero) {
    RecordFileBuilder file(6);
    // The header's end position of 4096 is logged as the size, although the builder holds 6 blocks
    // (3072 bytes). Block 7 lies inside that end position but past the file's bytes, so its 20
    // bytes come out as zero.
    file.record(0, 1, 5).full(5, 7).last(7, 20).end_position(8 * 512);
    install(file);
    const Loaded loaded = load(1, 0, 0xFFFF);
    EXPECT_EQ(loaded.log[2], indent + "taille du fichier = 4096 octets");
    EXPECT_EQ(loaded.data, join({file.slice(5, 0, 512), Bytes(20, 0)}));

    // An end position within the header leaves even the directory unread: all zero, so
    // record 0 starts at block 0 and chains on to block 0.
    RecordFileBuilder tiny(6);
    tiny.record(0, 1, 5).last(5, 20).end_position(100);
    install(tiny);
    EXPECT_EQ(load(1, 0, 10).error, 181);
    const Loaded zero = load(0, 0, 10);
    EXPECT_EQ(zero.error, 0);
    // Block 0 goes out whole, as the 100 file bytes followed by 412 zeros. Length 10 ends the walk
    // after it.
    EXPECT_EQ(zero.data,
              join({Bytes(tiny.bytes().begin(), tiny.bytes().begin() + 100), Bytes(412, 0)}));
}

TEST_F(RecordFileTest, FailuresReplyWithoutData) {
    RecordFileBuilder record_file(8);
    record_file.record(0, 1, 4).last(4, 10);
    install(record_file);
    RecordFileBuilder other(8);
    other.type(2).record(0, 1, 4).last(4, 10);
    install(other, "OTHER.DAT");
    std::filesystem::create_directory(harness_.dir().work_dir() / "SUB.DAT");
    struct Case {
        std::uint8_t unit;
        std::string name;
        std::uint16_t record;
        std::uint8_t error;
        bool header_read;
    };
    // Units 0 and 3 get 128 before any header is read. A missing file, a directory and a name with
    // a path part get 134. Type 2 gets 153 and an absent record gets 181, both after the header is
    // read. The lowercase "rec" still finds REC.DAT.
    const std::vector<Case> cases = {
        {0, "REC", 1, 128, false}, {3, "REC", 1, 128, false},      {2, "NONE", 1, 134, false},
        {2, "SUB", 1, 134, false}, {2, "../b/REC", 1, 134, false}, {2, "OTHER", 1, 153, true},
        {2, "REC", 2, 181, true},  {2, "rec", 2, 181, true},
    };
    for (const Case& c : cases) {
        // The buffer is filled with 0xAB before each case, so a header read shows as a changed
        // first byte.
        harness_.state().header_buffer.bytes.fill(0xAB);
        const Loaded loaded = load(c.record, 0, 100, c.unit, c.name, "DAT");
        EXPECT_EQ(loaded.error, c.error) << c.name;
        EXPECT_EQ(loaded.reply_length, 0u) << c.name;
        EXPECT_TRUE(loaded.data.empty()) << c.name;
        EXPECT_EQ(loaded.log.back(),
                  indent + "longueur retournée 0, erreur " + std::to_string(c.error));
        const auto& header = harness_.state().header_buffer.bytes;
        EXPECT_EQ(header[0] == 0xAB, !c.header_read) << c.name;
        const bool sized = std::any_of(loaded.log.begin(), loaded.log.end(), [](const auto& line) {
            return line.find("taille du fichier") != std::string::npos;
        });
        // Only failures that get as far as the record search (181) log the file size.
        EXPECT_EQ(sized, c.error == 181) << c.name;
    }
    // The buffer keeps the last header read even when the file is rejected: type 5 from the last
    // REC.DAT case, then 2 from OTHER.DAT.
    EXPECT_EQ(harness_.state().header_buffer.type(), 5);
    load(1, 0, 100, 2, "OTHER", "DAT");
    EXPECT_EQ(harness_.state().header_buffer.type(), 2);  // the rejected file's header
}

}  // namespace
}  // namespace quorvel::test
