/*
 * Checks the floppy file system itself. build_side lays files onto one side image, read_files
 * (through read_back) parses them again, and check_fits decides beforehand whether a set of files
 * fits. Tests cover round trips at sector and block edges for three geometries, the exact FAT and
 * directory bytes written, and full disks and directories. They also cover refusals, and damaged
 * FAT or directory bytes reported against the entry they spoil.
 */
#include "image/file_system.hpp"

#include <gtest/gtest.h>

#include "image/image_fixtures.hpp"
#include "support/case_name.hpp"

namespace quorvel::image {
namespace {

using test::make_file;

constexpr Geometry sd40{40, Density::single, 1};
constexpr Geometry dd40{40, Density::dual, 1};
constexpr Geometry dd80{80, Density::dual, 1};

// The FAT is the second sector of track 20, at 16 sectors per track. Its byte n + 1 describes
// block n, as the tests below show.
constexpr std::size_t fat_at(const Geometry& g) {
    return (20 * 16 + 1) * g.sector_size();
}
// The directory starts in the third sector of track 20, in 32-byte entries.
constexpr std::size_t directory_at(const Geometry& g) {
    return (20 * 16 + 2) * g.sector_size();
}

Result<std::vector<ThomsonFile>> read_back(const Geometry& geometry,
                                           const std::vector<std::uint8_t>& side) {
    return read_files(SideView{geometry, side});
}

struct NamedGeometry {
    const char* name;
    Geometry geometry;
};

class FileSystemGeometry : public ::testing::TestWithParam<NamedGeometry> {};

// Sizes straddle one sector's data bytes and one block's, so every last-sector and last-block path
// is exercised. NOEXT adds an empty extension and flag 0xFF.
TEST_P(FileSystemGeometry, FilesRoundTripAcrossSectorAndBlockBoundaries) {
    const Geometry& geometry = GetParam().geometry;
    const std::size_t sector = geometry.data_bytes_per_sector();
    const std::size_t block = geometry.block_data_bytes();
    std::vector<ThomsonFile> files;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, sector - 1, sector, sector + 1,
                                   block - 1, block, block + 1, 3 * block + sector}) {
        files.push_back(make_file("F" + std::to_string(size), "BIN", size));
    }
    files.push_back(make_file("NOEXT", "", 300, 0, 0xFF));
    ASSERT_TRUE(check_fits(geometry, files));
    const auto side = build_side(geometry, files);
    ASSERT_EQ(side.size(), geometry.side_size());
    EXPECT_TRUE(fat_looks_valid(SideView{geometry, side}));
    auto read = read_back(geometry, side);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_EQ(read.value().size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(read.value()[i].host_name(), files[i].host_name());
        EXPECT_EQ(read.value()[i].type, files[i].type);
        EXPECT_EQ(read.value()[i].flag, files[i].flag);
        EXPECT_EQ(read.value()[i].date, files[i].date);
        EXPECT_EQ(read.value()[i].data, files[i].data) << files[i].host_name();
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystem, FileSystemGeometry,
                         ::testing::Values(NamedGeometry{"sd40", sd40}, NamedGeometry{"dd40", dd40},
                                           NamedGeometry{"dd80", dd80}),
                         test::NamedCase());

// On dd40 a sector carries 255 data bytes and a block 8 sectors, 2040 bytes. EXACT takes block 0
// with 3 full sectors and EMPTY takes block 1 with one empty sector. LONG (2041 bytes) fills block
// 2 and ends in block 3 with one sector.
TEST(FileSystem, WritesTheLastBlockAndLastSectorAsTheDiskDoes) {
    // A file ending exactly on a sector boundary fills that sector; an empty file keeps one
    // sector holding no byte.
    const auto side = build_side(dd40, {make_file("EXACT", "", 3 * 255), make_file("EMPTY", "", 0),
                                        make_file("LONG", "", 8 * 255 + 1)});
    const std::size_t fat = fat_at(dd40);
    EXPECT_EQ(side[fat + 0], 0x00);
    EXPECT_EQ(side[fat + 1], 0xC3);  // block 0: last, 3 sectors
    EXPECT_EQ(side[fat + 2], 0xC1);  // block 1: last, 1 sector
    EXPECT_EQ(side[fat + 3], 3);     // block 2 goes on to block 3
    EXPECT_EQ(side[fat + 4], 0xC1);
    EXPECT_EQ(side[fat + 41], 0xFE);  // blocks 40 and 41: the directory track
    EXPECT_EQ(side[fat + 42], 0xFE);
    // Block 4 onward is marked free with 0xFF.
    EXPECT_EQ(side[fat + 5], 0xFF);
    const std::size_t directory = directory_at(dd40);
    // Entry bytes 0x0E and 0x0F hold the bytes used in the last sector, high byte first: EXACT
    // 255, EMPTY 0, LONG 1. Byte 0x0D holds the first block, which is 2 for LONG.
    EXPECT_EQ(side[directory + 0x0E], 0);
    EXPECT_EQ(side[directory + 0x0F], 255);
    EXPECT_EQ(side[directory + 32 + 0x0F], 0);
    EXPECT_EQ(side[directory + 64 + 0x0D], 2);
    EXPECT_EQ(side[directory + 64 + 0x0F], 1);
    EXPECT_EQ(side[directory + 96], 0xFF);  // end of the directory
}

TEST(FileSystem, FillsTheWholeDiskAndTheWholeDirectory) {
    // 78 blocks of data on 40 tracks; 56 entries in single density, 112 in double.
    std::vector<ThomsonFile> big = {make_file("BIG", "", 78 * sd40.block_data_bytes())};
    // 40 tracks give 80 blocks, less the two of the directory track, so 78 × 1024 bytes fill sd40
    // exactly.
    ASSERT_TRUE(check_fits(sd40, big));
    auto read = read_back(sd40, build_side(sd40, big));
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value().front().data, big.front().data);

    // Each geometry is filled to directory_entries() with files of 0 to 2 bytes. One more file
    // must then be refused, with the capacity named.
    for (const Geometry& geometry : {sd40, dd80}) {
        std::vector<ThomsonFile> many;
        for (std::size_t i = 0; i < geometry.directory_entries(); ++i) {
            many.push_back(make_file("F" + std::to_string(i), "", i % 3));
        }
        ASSERT_TRUE(check_fits(geometry, many));
        auto all = read_back(geometry, build_side(geometry, many));
        ASSERT_TRUE(all);
        ASSERT_EQ(all.value().size(), many.size());
        EXPECT_EQ(all.value().back().host_name(), many.back().host_name());
        many.push_back(make_file("ONEMORE", "", 1));
        auto refused = check_fits(geometry, many);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().message.find("the directory holds " +
                                               std::to_string(geometry.directory_entries())),
                  std::string::npos);
    }
}

struct MisfitCase {
    const char* name;
    std::vector<ThomsonFile> files;
    const char* message_part;
};

class FileSystemMisfit : public ::testing::TestWithParam<MisfitCase> {};

TEST_P(FileSystemMisfit, IsRefused) {
    auto fits = check_fits(sd40, GetParam().files);
    ASSERT_FALSE(fits);
    EXPECT_NE(fits.error().message.find(GetParam().message_part), std::string::npos)
        << fits.error().message;
}

// 78 × 1024 + 1 bytes needs a 79th block on sd40. Names are refused past 8 base or 3 extension
// characters, or when empty.
INSTANTIATE_TEST_SUITE_P(
    FileSystem, FileSystemMisfit,
    ::testing::Values(MisfitCase{"too big",
                                 {make_file("BIG", "", 78 * 1024 + 1)},
                                 "need 79 blocks of 1024 bytes, the disk has 78"},
                      MisfitCase{"name too long",
                                 {make_file("NINECHARS", "BAS", 1)},
                                 "name NINECHARS.BAS does not fit"},
                      MisfitCase{"extension too long",
                                 {make_file("NAME", "LONG", 1)},
                                 "name NAME.LONG does not fit"},
                      MisfitCase{"empty name", {make_file("", "BAS", 1)}, "does not fit"}),
    test::NamedCase());

// One file of three blocks (0 -> 1 -> 2), then the damage: a byte of the FAT or of the file's
// directory entry.
const std::size_t damaged_fat = fat_at(dd40);
// The damage cases write into these dd40 offsets of the FAT and of the first directory entry.
const std::size_t damaged_entry = directory_at(dd40);

struct DamageCase {
    const char* name;
    std::size_t at;
    std::uint8_t value;
    const char* message_part;
};

class FileSystemDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(FileSystemDamage, IsReportedWithTheEntry) {
    const DamageCase& c = GetParam();
    // 2 × 2040 + 10 bytes spans blocks 0 → 1 → 2. FAT bytes 1 and 2 are the links of blocks 0 and
    // 1, and byte 3 is the last-block value of block 2.
    auto side = build_side(dd40, {make_file("PROG", "BAS", 2 * 2040 + 10)});
    side[c.at] = c.value;
    // The last-sector count is two bytes, so setting the high byte too makes 0xFFFF = 65535.
    if (c.at == damaged_entry + 0x0F) {
        side[damaged_entry + 0x0E] = 0xFF;
    }
    auto read = read_back(dd40, side);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message.find("directory entry 1 (PROG.BAS): "), std::string::npos)
        << read.error().message;
    EXPECT_NE(read.error().message.find(c.message_part), std::string::npos) << read.error().message;
}

// dd40 has 80 blocks, block 40 lies on the directory track, and blocks 7 and 50 are free. 0xC9 =
// 201 would mean 9 sectors and 0xC0 = 192 zero sectors, and a block holds 8.
INSTANTIATE_TEST_SUITE_P(
    FileSystem, FileSystemDamage,
    ::testing::Values(
        DamageCase{"chain loops", damaged_fat + 2, 0, "FAT chain loops back to block 0"},
        DamageCase{"chain loops on itself", damaged_fat + 1, 0, "loops back to block 0"},
        DamageCase{"chain leaves the disk", damaged_fat + 2, 90,
                   "block 90, outside the disk's 80 blocks"},
        DamageCase{"chain enters the directory track", damaged_fat + 2, 40,
                   "block 40 of the directory track"},
        DamageCase{"chain enters a free block", damaged_fat + 2, 7, "block 7, marked free"},
        DamageCase{"impossible FAT value", damaged_fat + 3, 0xC9, "impossible value 201"},
        DamageCase{"first block outside", damaged_entry + 0x0D, 200, "block 200, outside"},
        DamageCase{"first block free", damaged_entry + 0x0D, 50, "block 50, marked free"},
        DamageCase{"last sector too full", damaged_entry + 0x0F, 0xFF,
                   "last sector holds 65535 bytes"},
        DamageCase{"zero sectors in last block", damaged_fat + 3, 0xC0, "impossible value 192"}),
    test::NamedCase());

// Entries are 32 bytes apart. A 0x00 first byte marks A deleted, so it is skipped. A 0xFF first
// byte ends the directory, so C is never read.
TEST(FileSystem, SkipsDeletedEntriesAndStopsAtTheEnd) {
    auto side =
        build_side(sd40, {make_file("A", "", 5), make_file("B", "", 6), make_file("C", "", 7)});
    const std::size_t entry = directory_at(sd40);
    side[entry] = 0x00;       // A deleted
    side[entry + 64] = 0xFF;  // C beyond the end mark
    auto read = read_back(sd40, side);
    ASSERT_TRUE(read);
    ASSERT_EQ(read.value().size(), 1U);
    EXPECT_EQ(read.value().front().name, "B");
}

// 129 bytes in 128-byte sectors take 2 sectors (0xC2), the last holding 1 byte. On dd, block 0
// starts at offset 0, so byte 255 is the first sector's filler and byte 256 opens the second
// sector with data byte 255.
TEST(FileSystem, SingleDensityUsesAll128BytesOfASector) {
    const auto side = build_side(sd40, {make_file("S", "", 129)});
    const std::size_t entry = directory_at(sd40);
    EXPECT_EQ(side[fat_at(sd40) + 1], 0xC2);
    EXPECT_EQ(side[entry + 0x0F], 1);
    // Double density leaves byte 255 of each sector to the format's filler.
    const auto dd = build_side(dd40, {make_file("D", "", 600)});
    EXPECT_EQ(dd[255], format_filler);
    EXPECT_EQ(dd[256], make_file("D", "", 600).data[255]);
}

}  // namespace
}  // namespace quorvel::image
