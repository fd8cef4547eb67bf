// Record files built by the tools, read back by the tools, and their limits and faults.
#include <gtest/gtest.h>

#include "lib/disk_file.hpp"
#include "lib/record_file.hpp"
#include "lib/tool_error.hpp"
#include "protocol/byte_order.hpp"

namespace quorvel::tools {
namespace {

// seed + i * 7 alone repeats every 256 bytes; adding i / 251 makes each stretch differ, so a block
// read from the wrong place shows.
Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    }
    return bytes;
}

// Returns the ToolError message, checking its status is failed; with no throw it returns an empty
// string, so the caller's find gives npos and its EXPECT_NE fails.
std::string failure_text(const std::function<void()>& action) {
    try {
        action();
    } catch (const ToolError& error) {
        EXPECT_EQ(error.status(), exit_status::failed);
        return error.what();
    }
    return "";
}

// Sizes sit around the 512-byte block (0, 1, 511, 512, 513) and beyond, with numbers from 40000
// upward and record 0.
TEST(RecordFile, EveryRecordReadsBackWhateverItsSize) {
    std::vector<RecordInput> records;
    std::uint16_t number = 40000;
    for (const std::size_t size : {0u, 1u, 511u, 512u, 513u, 5000u, 1024u}) {
        records.push_back({number++, pattern(size, static_cast<std::uint8_t>(size))});
    }
    records.push_back({0, pattern(10, 99)});  // record number 0 is a record like any other
    const Bytes file = build_record_file(records, 7);

    // Type 5 marks a record file; the mode is build_record_file's second argument.
    const HeaderFields header = read_header(file, "f");
    EXPECT_EQ(header.type, 5);
    EXPECT_EQ(header.mode, 7);
    EXPECT_EQ(header.end_position, file.size());
    for (const RecordInput& record : records) {
        EXPECT_EQ(read_record(file, record.number, "f"), record.data) << record.number;
    }
    const auto summaries = list_records(file, "f");
    ASSERT_EQ(summaries.size(), records.size());
    // Entry 5 is the 5000-byte record: 5000 / 512 rounded up is 10 blocks.
    EXPECT_EQ(summaries[5].bytes, 5000u);
    EXPECT_EQ(summaries[5].blocks, 10u);
    EXPECT_TRUE(summaries[5].problem.empty());
}

TEST(RecordFile, LayoutIsTheOneTheServerReads) {
    // Record 12 of 700 bytes, then record 3 of 512 bytes.
    const Bytes file = build_record_file({{12, pattern(700, 1)}, {3, pattern(512, 2)}});
    // Directory at 128: number, first block, little-endian; data blocks from block 4.
    EXPECT_EQ(read_le16(file, 128), 12);
    // Data starts at block 4 because blocks 0 to 3 (2048 bytes) hold the header, the directory and
    // the chain table.
    EXPECT_EQ(read_le16(file, 130), 4);
    EXPECT_EQ(read_le16(file, 132), 3);
    EXPECT_EQ(read_le16(file, 134), 6);
    // Unused entries hold erased bytes, so that no record number request finds them.
    EXPECT_EQ(read_le16(file, 136), 0xFFFF);
    // 1020 is the last of 224 four-byte entries between bytes 128 and 1024.
    EXPECT_EQ(read_le16(file, 1020), 0xFFFF);
    // Chains at 1024 + 2 x block: 4 -> 5 (last, 188 bytes); 6 (last, 512 bytes).
    EXPECT_EQ(read_le16(file, 1024 + 2 * 4), 5);
    // The high bit marks a chain's last block and the low bits its byte count: 700 - 512 = 188.
    EXPECT_EQ(read_le16(file, 1024 + 2 * 5), 0x8000 | 188);
    EXPECT_EQ(read_le16(file, 1024 + 2 * 6), 0x8000 | 512);
    const Bytes first = pattern(700, 1);
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 512, file.begin() + 2048));
    // 4 table blocks, 2 for record 12 and 1 for record 3 make 7 blocks.
    EXPECT_EQ(file.size(), 7u * 512);
}

TEST(RecordFile, RefusesWhatDoesNotFit) {
    // 508 data blocks fit exactly (262,144 bytes in all); one byte more does not.
    const Bytes full = build_record_file({{1, pattern(508 * 512, 3)}});
    // 4 table blocks plus 508 data blocks are 512 blocks of 512 bytes.
    EXPECT_EQ(full.size(), 262144u);
    EXPECT_EQ(read_record(full, 1, "f"), pattern(508 * 512, 3));
    EXPECT_NE(failure_text([] {
                  build_record_file({{1, pattern(508 * 512 + 1, 3)}});
              }).find("do not fit"),
              std::string::npos);

    // 225 records is one more than the 224 directory entries, and the message names that limit.
    std::vector<RecordInput> many;
    for (std::uint16_t i = 0; i < 225; ++i) {
        many.push_back({i, {}});
    }
    EXPECT_NE(failure_text([&] { build_record_file(many); }).find("224"), std::string::npos);
    EXPECT_NE(failure_text([] {
                  build_record_file({{5, {}}, {5, {}}});
              }).find("twice"),
              std::string::npos);
    // 65535 is the erased value of an unused entry, so a record with that number would be
    // indistinguishable from an empty slot.
    EXPECT_NE(failure_text([] {
                  build_record_file({{65535, {}}});
              }).find("65535"),
              std::string::npos);
}

// 1500 bytes chain blocks 4 -> 5 -> 6 (512, 512, 476); each damage edits one link or header byte
// of that chain.
TEST(RecordFile, FaultyFilesAreRefusedWithAReason) {
    const Bytes good = build_record_file({{1, pattern(1500, 4)}});
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"loop", [](Bytes& f) { write_le16(f, 1024 + 2 * 5, 4); }, "looping chain"},
        {"oversized last block", [](Bytes& f) { write_le16(f, 1024 + 2 * 6, 0x8000 | 600); },
         "claims 600 bytes"},
        {"block beyond the file", [](Bytes& f) { write_le16(f, 1024 + 2 * 5, 300); },
         "past the end"},
        {"not a record file", [](Bytes& f) { f[17] = 0; }, "not a record file"},
        {"truncated header", [](Bytes& f) { f.resize(100); }, "truncated header"},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so one fault never masks the next.
        Bytes file = good;
        c.damage(file);
        EXPECT_NE(failure_text([&] { read_record(file, 1, "f"); }).find(c.reason),
                  std::string::npos)
            << c.what;
    }
    EXPECT_NE(failure_text([&] { read_record(good, 2, "f"); }).find("no record 2"),
              std::string::npos);

    Bytes looping = good;
    write_le16(looping, 1024 + 2 * 5, 4);
    // Listing does not throw on a bad chain: it reports the fault in that record's problem text.
    const auto summaries = list_records(looping, "f");
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_NE(summaries[0].problem.find("looping"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::tools
