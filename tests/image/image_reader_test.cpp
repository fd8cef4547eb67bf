/*
 * Checks read_image and read_image_file, which take raw .fd or SAP bytes plus the wanted side and
 * an optional density. They return one side's geometry and files. Sides made by build_side are
 * joined or SAP-encoded to cover every accepted size. only_name reduces each result to its single
 * file's name or its error, so one table can check which side and reading was chosen.
 */
#include "image/image_reader.hpp"

#include <gtest/gtest.h>

#include "image/image_fixtures.hpp"
#include "image/sap_archive.hpp"
#include "support/case_name.hpp"

namespace quorvel::image {
namespace {

using test::make_file;

constexpr Geometry sd40{40, Density::single, 1};
constexpr Geometry dd40{40, Density::dual, 1};
constexpr Geometry dd80{80, Density::dual, 1};

// a is taken by value, so appending to it leaves the caller's copy unchanged.
std::vector<std::uint8_t> joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Success and failure fold into one string, so table rows compare with a single EXPECT_EQ; "?"
// flags a result not holding exactly one file.
std::string only_name(const Result<ImageSide>& side) {
    if (!side) {
        return "error: " + side.error().message;
    }
    return side.value().files.size() == 1 ? side.value().files.front().host_name() : "?";
}

// sd40 is 81920 bytes, dd40 163840, dd80 327680, and two dd80 sides make 655360. Two
// single-density sides also total 163840, the size of one dd40 side, so that size has two
// readings.
TEST(ImageReader, TellsTheFormatFromTheSizeAndPicksTheSide) {
    const auto sd_a = build_side(sd40, {make_file("SDA", "", 10)});
    const auto sd_b = build_side(sd40, {make_file("SDB", "", 10)});
    const auto dd40_a = build_side(dd40, {make_file("DD40", "", 10)});
    const auto dd80_a = build_side(dd80, {make_file("DD80A", "", 10)});
    const auto dd80_b = build_side(dd80, {make_file("DD80B", "", 10)});
    struct Case {
        std::vector<std::uint8_t> bytes;
        ReadOptions options;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {sd_a, {}, "SDA"},
        {dd40_a, {}, "DD40"},
        {dd80_a, {}, "DD80A"},
        {joined(dd80_a, dd80_b), {}, "DD80A"},
        {joined(dd80_a, dd80_b), {1, {}}, "DD80B"},
        // 163,840 bytes: the sound reading wins, --density forces one.
        {joined(sd_a, sd_b), {}, "SDA"},
        {joined(sd_a, sd_b), {1, {}}, "SDB"},
        {joined(sd_a, sd_b), {1, Density::single}, "SDB"},
        {encode_sap(sd40, sd_a), {}, "SDA"},
        {encode_sap(dd80, dd80_b), {}, "DD80B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(only_name(read_image(c.bytes, c.options)), c.expected);
    }
    // Side 1 of the joined single-density pair reports a two-sided single-density geometry.
    auto side = read_image(joined(sd_a, sd_b), {1, {}});
    ASSERT_TRUE(side);
    EXPECT_EQ(side.value().geometry.sides, 2);
    EXPECT_EQ(side.value().geometry.density, Density::single);
}

struct ImpossibleImage {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ReadOptions options;
    const char* message_part;
};

std::vector<ImpossibleImage> impossible_images() {
    const auto sd_a = build_side(sd40, {make_file("SDA", "", 10)});
    const auto dd40_a = build_side(dd40, {make_file("DD40", "", 10)});
    auto broken_fat = dd40_a;
    // Block 0's FAT link sits at byte 1 of the second sector of track 20.
    broken_fat[(20 * 16 + 1) * 256 + 1] = 0;  // block 0 loops on itself
    // Sizes one byte off 81920, sides that are not there, and forced densities that clash with the
    // size or the SAP archive are each refused.
    return {
        {"empty", {}, {}, "wrong size for a .fd image: 0 bytes"},
        {"a byte short",
         std::vector<std::uint8_t>(sd_a.begin(), sd_a.end() - 1),
         {},
         "81919 bytes"},
        {"a byte more", joined(sd_a, {0}), {}, "81921 bytes"},
        {"side 1 of one side", sd_a, {1, {}}, "no side 1 on a disk of 1 side(s) of 40 tracks"},
        {"single density read as double",
         sd_a,
         {0, Density::dual},
         "81920 bytes in double density"},
        {"side 1 in double density", dd40_a, {1, Density::dual}, "no side 1"},
        {"side 1 of an archive", encode_sap(dd80, build_side(dd80, {})), {1, {}}, "no side 1"},
        {"archive read as single density",
         encode_sap(dd80, build_side(dd80, {})),
         {0, Density::single},
         "SAP archive is in double"},
        {"broken FAT", broken_fat, {}, "loops back to block 0"},
        {"broken FAT in double density",
         broken_fat,
         {0, Density::dual},
         "directory entry 1 (DD40): FAT chain loops"},
    };
}

class ImpossibleImages : public ::testing::TestWithParam<ImpossibleImage> {};

TEST_P(ImpossibleImages, AreRefused) {
    auto side = read_image(GetParam().bytes, GetParam().options);
    ASSERT_FALSE(side);
    EXPECT_NE(side.error().message.find(GetParam().message_part), std::string::npos)
        << side.error().message;
}

INSTANTIATE_TEST_SUITE_P(ImageReader, ImpossibleImages, ::testing::ValuesIn(impossible_images()),
                         test::NamedCase());

TEST(ImageReader, NamesTheFileAndTheSideInErrors) {
    test::TempDirectory folder;
    auto second = build_side(dd80, {make_file("B", "", 10)});
    // 0xFF in block 0's FAT byte marks B's only block free.
    second[(20 * 16 + 1) * 256 + 1] = 0xFF;  // the file's block marked free
    test::write_file(folder / "two.fd", joined(build_side(dd80, {}), second));
    // The message nests path, side and directory entry, so the failing place reads in one line.
    auto side = read_image_file(folder / "two.fd", {1, {}});
    ASSERT_FALSE(side);
    EXPECT_EQ(
        side.error().message,
        (folder / "two.fd").string() +
            ": side 1: directory entry 1 (B): FAT chain reaches block 0, marked free in the FAT");
    auto missing = read_image_file(folder / "none.fd", {});
    ASSERT_FALSE(missing);
    // rfind at position 0 tests that the message starts with the path and ": cannot read"; what
    // follows may vary.
    EXPECT_EQ(missing.error().message.rfind((folder / "none.fd").string() + ": cannot read", 0),
              0U);
}

}  // namespace
}  // namespace quorvel::image
