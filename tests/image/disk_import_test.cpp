/*
 * Checks writing the files of a floppy image out to a host folder, each as a 128-byte header plus
 * its data. The fixture uses build_side to build an 80-track double-density side holding three
 * files, and each test reads it back through import_image. The tests pin the header bytes and the
 * refusal to overwrite unless forced. They also check that a damaged image, or a name the host
 * cannot take, ends in refusal.
 */
#include "image/disk_import.hpp"

#include <gtest/gtest.h>

#include "image/image_fixtures.hpp"
#include "support/case_name.hpp"

namespace quorvel::image {
namespace {

using test::make_file;
using test::read_file;
using test::TempDirectory;
using test::write_file;

constexpr Geometry dd80{80, Density::dual, 1};

// Directory iteration order is unspecified, so names are sorted before comparing.
std::vector<std::string> entries_of(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The end position is the data length plus 128: 9872 + 128 = 10000, stored low byte first as 16
// and 39 (39 × 256 + 16). Around it are 8 marker bytes, 8 spaces, the bytes 1, type and mode, a
// zero, and 106 zero bytes, 128 in all.
TEST(DiskFileHeader, IsTheHeaderCrefiWrites) {
    const auto bytes = disk_file_header(3, 0xFF, 10000 - 128);
    std::vector<std::uint8_t> expected = {'*', 'N', 'R', 'U', 'S', 'T', 'L', '*'};
    expected.insert(expected.end(), 8, ' ');
    expected.insert(expected.end(), {1, 3, 0xFF, 16, 39, 0});
    expected.insert(expected.end(), 106, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
}

class DiskImport : public ::testing::Test {
  protected:
    void SetUp() override {
        files_ = {make_file("MENU", "BAS", 700, 0, 0x00), make_file("NOTES", "TXT", 0, 3, 0xFF),
                  make_file("LOADER", "", 255, 2, 0x00)};
        write_file(image_, build_side(dd80, files_));
    }
    TempDirectory folder_;
    std::filesystem::path image_ = folder_ / "disk.fd";
    std::filesystem::path unit_ = folder_ / "unit";
    std::vector<ThomsonFile> files_;
};

// import_image returns names in directory order while entries_of sorts them. LOADER has no
// extension, so it has no full stop.
TEST_F(DiskImport, WritesEveryFileWithItsHeader) {
    auto imported = import_image(image_, unit_, {});
    ASSERT_TRUE(imported) << imported.error().message;
    EXPECT_EQ(imported.value(), (std::vector<std::string>{"MENU.BAS", "NOTES.TXT", "LOADER"}));
    EXPECT_EQ(entries_of(unit_), (std::vector<std::string>{"LOADER", "MENU.BAS", "NOTES.TXT"}));
    for (const ThomsonFile& file : files_) {
        const auto bytes = read_file(unit_ / file.host_name());
        ASSERT_EQ(bytes.size(), 128 + file.data.size());
        const auto head = disk_file_header(file.type, file.flag, file.data.size());
        EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
        EXPECT_TRUE(std::equal(file.data.begin(), file.data.end(), bytes.begin() + 128));
    }
}

// menu.bas blocks MENU.BAS even on a host that tells case apart, so names are compared ignoring
// case. The refusal leaves the folder holding only menu.bas.
TEST_F(DiskImport, KeepsExistingFilesUnlessForced) {
    std::filesystem::create_directories(unit_);
    write_file(unit_ / "menu.bas", {1, 2, 3});
    auto refused = import_image(image_, unit_, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              (unit_ / "menu.bas").string() + ": already exists (--force overwrites)");
    EXPECT_EQ(entries_of(unit_), std::vector<std::string>{"menu.bas"});

    ImportOptions force;
    force.force = true;
    // With force the clashing file is rewritten in place and the other two are added. Its size of
    // 128 + 700 shows it now holds the image's MENU.BAS.
    ASSERT_TRUE(import_image(image_, unit_, force));
    // Overwritten under its own name, which the server finds ignoring case.
    EXPECT_EQ(entries_of(unit_), (std::vector<std::string>{"LOADER", "NOTES.TXT", "menu.bas"}));
    EXPECT_EQ(read_file(unit_ / "menu.bas").size(), 128U + 700U);
}

TEST_F(DiskImport, BadInputWritesNothing) {
    auto bytes = read_file(image_);
    // The FAT is the second sector of track 20, at 16 sectors of 256 bytes per track. Its byte 1
    // describes block 0, so 0 there points block 0 back to itself.
    bytes[(20 * 16 + 1) * 256 + 1] = 0;  // the one block of MENU.BAS points back to itself
    write_file(image_, bytes);
    std::filesystem::create_directories(unit_);
    auto refused = import_image(image_, unit_, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              image_.string() + ": directory entry 1 (MENU.BAS): FAT chain loops back to block 0");
    // The damaged image leaves the unit folder empty.
    EXPECT_TRUE(entries_of(unit_).empty());
}

struct UnhostableName {
    const char* name;
    ThomsonFile file;
    const char* message_part;
};

class DiskImportName : public DiskImport, public ::testing::WithParamInterface<UnhostableName> {};

// OK is a valid name placed before the bad one, so the refusal is tied to the second entry.
TEST_P(DiskImportName, RefusesANameTheHostCannotTake) {
    write_file(image_, build_side(dd80, {make_file("OK", "", 1), GetParam().file}));
    auto refused = import_image(image_, unit_, {});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find(GetParam().message_part), std::string::npos)
        << refused.error().message;
}

INSTANTIATE_TEST_SUITE_P(
    DiskImport, DiskImportName,
    ::testing::Values(UnhostableName{"separator", make_file("A/B", "", 1),
                                     "file name \"A/B\" cannot be a host file"},
                      UnhostableName{"parent", make_file("..", "", 1),
                                     "file name \"..\" cannot be a host file"},
                      UnhostableName{"control character", make_file(std::string("A\x01", 2), "", 1),
                                     "cannot be a host file"}),
    test::NamedCase());

// SAME and same are two floppy names but one host name where case is ignored. The refusal holds on
// every host, and the folder is either never made or left empty.
TEST_F(DiskImport, RefusesTwoNamesTheHostTakesAsOne) {
    write_file(image_, build_side(dd80, {make_file("SAME", "", 1), make_file("same", "", 2)}));
    auto twice = import_image(image_, unit_, {});
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().message.find("two files named same"), std::string::npos);
    EXPECT_TRUE(!std::filesystem::exists(unit_) || entries_of(unit_).empty());
}

}  // namespace
}  // namespace quorvel::image
