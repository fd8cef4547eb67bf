#include "image/image_reader.hpp"

#include <gtest/gtest.h>

#include "image/image_fixtures.hpp"
#include "image/sap_archive.hpp"

namespace quorvel::image {
namespace {

using test::make_file;

constexpr Geometry sd40{40, Density::single, 1};
constexpr Geometry dd40{40, Density::dual, 1};
constexpr Geometry dd80{80, Density::dual, 1};

std::vector<std::uint8_t> joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string only_name(const Result<ImageSide>& side) {
    if (!side) {
        return "error: " + side.error().message;
    }
    return side.value().files.size() == 1 ? side.value().files.front().host_name() : "?";
}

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
    auto side = read_image(joined(sd_a, sd_b), {1, {}});
    ASSERT_TRUE(side);
    EXPECT_EQ(side.value().geometry.sides, 2);
    EXPECT_EQ(side.value().geometry.density, Density::single);
}

TEST(ImageReader, RefusesImpossibleImagesAndSides) {
    const auto sd_a = build_side(sd40, {make_file("SDA", "", 10)});
    const auto dd40_a = build_side(dd40, {make_file("DD40", "", 10)});
    auto broken_fat = dd40_a;
    broken_fat[(20 * 16 + 1) * 256 + 1] = 0;  // block 0 loops on itself
    struct Case {
        std::vector<std::uint8_t> bytes;
        ReadOptions options;
        const char* message_part;
    };
    const std::vector<Case> cases = {
        {{}, {}, "wrong size for a .fd image: 0 bytes"},
        {std::vector<std::uint8_t>(sd_a.begin(), sd_a.end() - 1), {}, "81919 bytes"},
        {joined(sd_a, {0}), {}, "81921 bytes"},
        {sd_a, {1, {}}, "no side 1 on a disk of 1 side(s) of 40 tracks"},
        {sd_a, {0, Density::dual}, "81920 bytes in double density"},
        {dd40_a, {1, Density::dual}, "no side 1"},
        {encode_sap(dd80, build_side(dd80, {})), {1, {}}, "no side 1"},
        {encode_sap(dd80, build_side(dd80, {})), {0, Density::single}, "SAP archive is in double"},
        {broken_fat, {}, "loops back to block 0"},
        {broken_fat, {0, Density::dual}, "directory entry 1 (DD40): FAT chain loops"},
    };
    for (const Case& c : cases) {
        auto side = read_image(c.bytes, c.options);
        ASSERT_FALSE(side) << c.message_part;
        EXPECT_NE(side.error().message.find(c.message_part), std::string::npos)
            << side.error().message;
    }
}

TEST(ImageReader, NamesTheFileAndTheSideInErrors) {
    test::TempDirectory folder;
    auto second = build_side(dd80, {make_file("B", "", 10)});
    second[(20 * 16 + 1) * 256 + 1] = 0xFF;  // the file's block marked free
    test::write_file(folder / "two.fd", joined(build_side(dd80, {}), second));
    auto side = read_image_file(folder / "two.fd", {1, {}});
    ASSERT_FALSE(side);
    EXPECT_EQ(
        side.error().message,
        (folder / "two.fd").string() +
            ": side 1: directory entry 1 (B): FAT chain reaches block 0, marked free in the FAT");
    auto missing = read_image_file(folder / "none.fd", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message.rfind((folder / "none.fd").string() + ": cannot read", 0),
              0U);
}

}  // namespace
}  // namespace quorvel::image
