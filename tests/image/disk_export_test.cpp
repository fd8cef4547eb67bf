/*
 * Checks turning a folder of host files, each carrying a 128-byte disk file header before its
 * data, into a floppy image (.fd or SAP) and back. disk_file builds such host files from
 * disk_file_header. thomson_name and thomson_file are tested on their own, and the DiskExport
 * fixture fills a unit folder that export_image and export_what_fits read. Each export is checked
 * by importing it again with import_image and comparing bytes. Each refusal is checked by its
 * exact message and by the absence of any output file.
 */
#include "image/disk_export.hpp"

#include <gtest/gtest.h>

#include "image/disk_import.hpp"
#include "image/image_fixtures.hpp"
#include "support/case_name.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::image {
namespace {

using test::pattern;
using test::read_file;
using test::TempDirectory;
using test::write_file;

// The header records the data length, so the end position it stores is data.size() plus the 128
// header bytes; 10 data bytes give 138.
std::vector<std::uint8_t> disk_file(std::uint8_t type, std::uint8_t mode,
                                    const std::vector<std::uint8_t>& data) {
    const auto head = disk_file_header(type, mode, data.size());
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// An empty expected string means refusal. Names are refused for more than 8 base or 3 extension
// characters, a second full stop, an empty base, a space, or no name at all. Lower case is raised
// and a trailing full stop is dropped.
TEST(ThomsonName, MapsHostNamesToEightPlusThree) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"MENU.BAS", "MENU.BAS"},
        {"menu.bas", "MENU.BAS"},
        {"LOADER", "LOADER"},
        {"LOADER.", "LOADER"},
        {"ABCDEFGH.IJK", "ABCDEFGH.IJK"},
        {"ABCDEFGHI.BAS", ""},
        {"A.BASI", ""},
        {"A.B.C", ""},
        {".BAS", ""},
        {"MY FILE", ""},
        {"", ""},
    };
    for (const auto& [host, floppy] : cases) {
        auto named = thomson_name(host);
        // A refused name maps to the empty string, so one comparison covers both outcomes;
        // streaming host labels the failing case.
        EXPECT_EQ(named ? named.value().host_name() : std::string(), floppy) << host;
    }
}

// Type 3 and mode 0xFF come back as type and flag, and only the 300 bytes the end position covers
// become data.
TEST(ThomsonFileFromDiskFile, TakesDataLengthTypeAndModeFromTheHeader) {
    auto bytes = disk_file(3, 0xFF, pattern(300));
    bytes.push_back(0x55);  // past the end position: not part of the file
    auto file = thomson_file("NOTE.TXT", bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(file.value().type, 3);
    EXPECT_EQ(file.value().flag, 0xFF);
    EXPECT_EQ(file.value().data, pattern(300));
}

struct RefusedDiskFile {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message_part;
};

// past_end drops the last data byte, so the header's end of 128 + 10 = 138 passes the 137-byte
// file. below_header starts from an empty file, whose end of 128 sits in byte 19 as the low byte
// with 0 in byte 20; writing 100 there puts the end inside the header.
std::vector<RefusedDiskFile> refused_disk_files() {
    auto past_end = disk_file(2, 0, pattern(10));
    past_end.pop_back();
    auto below_header = disk_file(2, 0, {});
    below_header[19] = 100;
    return {
        {"short", std::vector<std::uint8_t>(127, 0), "shorter than the 128-byte disk file header"},
        {"end past the file", past_end, "header end position 138 outside the file's 137 bytes"},
        {"end inside the header", below_header, "header end position 100"},
        {"record file", disk_file(5, 2, pattern(10)),
         "record file (type 5), which has no floppy form"},
        {"type 9", disk_file(9, 0, pattern(10)), "type 9 has no floppy form"},
    };
}

class ThomsonFileRefusal : public ::testing::TestWithParam<RefusedDiskFile> {};

// Each case only looks for its listed part, so messages may carry more context around it.
TEST_P(ThomsonFileRefusal, NamesWhatTheDiskFileLacks) {
    auto refused = thomson_file("X", GetParam().bytes);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find(GetParam().message_part), std::string::npos)
        << refused.error().message;
}

INSTANTIATE_TEST_SUITE_P(ThomsonFileFromDiskFile, ThomsonFileRefusal,
                         ::testing::ValuesIn(refused_disk_files()), test::NamedCase());

// SetUp gives every test three exportable files of 5000, 255 and 0 data bytes, plus a one-byte
// hidden file and an empty subfolder. The exports list only the three, so neither of the last two
// is taken as a file.
class DiskExport : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(unit_);
        write_file(unit_ / "MENU.BAS", disk_file(0, 0, pattern(5000)));
        write_file(unit_ / "notes.txt", disk_file(3, 0xFF, pattern(255)));
        write_file(unit_ / "LOADER", disk_file(2, 0, {}));
        write_file(unit_ / ".hidden", {1});
        std::filesystem::create_directories(unit_ / "sub");
    }
    TempDirectory folder_;
    // unit_ is initialised from folder_, so folder_ must stay declared before it.
    std::filesystem::path unit_ = folder_ / "unit";
};

struct ExportCase {
    const char* image;
    ExportOptions options;
    std::size_t size;
};

class DiskExportFormat : public DiskExport, public ::testing::WithParamInterface<ExportCase> {};

// The export lists upper-case names in sorted order, with notes.txt becoming NOTES.TXT. The import
// back must then give byte-identical host files, headers included.
TEST_P(DiskExportFormat, WritesImagesThatImportBackToTheSameFiles) {
    const ExportCase& c = GetParam();
    auto exported = export_image(unit_, folder_ / c.image, c.options);
    ASSERT_TRUE(exported) << exported.error().message;
    EXPECT_EQ(exported.value(), (std::vector<std::string>{"LOADER", "MENU.BAS", "NOTES.TXT"}));
    EXPECT_EQ(std::filesystem::file_size(folder_ / c.image), c.size);
    const auto back = folder_ / (std::string(c.image) + "-back");
    auto imported = import_image(folder_ / c.image, back, {});
    ASSERT_TRUE(imported) << imported.error().message;
    EXPECT_EQ(read_file(back / "MENU.BAS"), read_file(unit_ / "MENU.BAS"));
    EXPECT_EQ(read_file(back / "NOTES.TXT"), read_file(unit_ / "notes.txt"));
    EXPECT_EQ(read_file(back / "LOADER"), read_file(unit_ / "LOADER"));
}

// 80 tracks × 16 sectors × 256 bytes = 327680, and 40 × 16 × 128 = 81920. The SAP sizes add 66
// bytes to 640 sector records of 262 (double) or 134 (single) bytes, which is 6 more than the
// sector size. With no format given the extension decides, as a.fd and c.sap show; d.img names SAP
// outright.
INSTANTIATE_TEST_SUITE_P(
    DiskExport, DiskExportFormat,
    ::testing::Values(ExportCase{"a.fd", {std::nullopt, 80, Density::dual, false}, 327680},
                      ExportCase{"b.fd", {std::nullopt, 40, Density::single, false}, 81920},
                      ExportCase{"c.sap", {std::nullopt, 40, Density::dual, false}, 66 + 640 * 262},
                      ExportCase{
                          "d.img", {ImageFormat::sap, 40, Density::single, false}, 66 + 640 * 134}),
    [](const ::testing::TestParamInfo<ExportCase>& tested) {
        return test::case_name(tested.param.image);
    });

// The steps run in order on one fixture, and each removes its own file or the image it made, so
// each refusal is caused by that step's file alone.
TEST_F(DiskExport, RefusesClearlyAndWritesNothing) {
    // The first export to x.fd succeeds, so the second meets an existing image and is refused
    // rather than replacing it.
    auto existing = export_image(unit_, folder_ / "x.fd", {});
    ASSERT_TRUE(existing);
    auto again = export_image(unit_, folder_ / "x.fd", {});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message,
              (folder_ / "x.fd").string() + ": already exists (--force overwrites)");

    // On 40 single-density tracks a block holds 1024 bytes. BIG.DAT needs 79 blocks, MENU.BAS
    // (5000 bytes) needs 5, NOTES.TXT 1, and the empty LOADER still 1. That is 86 in all, against
    // 78 data blocks.
    write_file(unit_ / "BIG.DAT", disk_file(1, 0, pattern(79 * 1024)));
    auto too_big =
        export_image(unit_, folder_ / "y.fd", {std::nullopt, 40, Density::single, false});
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error().message, (folder_ / "y.fd").string() +
                                           ": files need 86 blocks of 1024 bytes, the disk has 78");
    std::filesystem::remove(unit_ / "BIG.DAT");

    // Eleven characters before the full stop exceed the 8-character base, and the refusal names
    // the host path.
    write_file(unit_ / "TOOLONGNAME.BAS", disk_file(0, 0, {}));
    auto long_name = export_image(unit_, folder_ / "y.fd", {});
    ASSERT_FALSE(long_name);
    EXPECT_EQ(long_name.error().message,
              (unit_ / "TOOLONGNAME.BAS").string() +
                  ": name does not fit 8 characters, a full stop and 3 characters");
    std::filesystem::remove(unit_ / "TOOLONGNAME.BAS");

    // Hosts that ignore case open MENU.BAS itself here, so the export succeeds. Elsewhere two host
    // files map to one floppy name and the export is refused.
    write_file(unit_ / "Menu.Bas", disk_file(0, 0, {}));
    auto same = export_image(unit_, folder_ / "y.fd", {});
    if (quorvel::test::host_ignores_case) {
        // Menu.Bas is MENU.BAS there: one file, one floppy name.
        ASSERT_TRUE(same);
        std::filesystem::remove(folder_ / "y.fd");
    } else {
        ASSERT_FALSE(same);
        EXPECT_NE(same.error().message.find("same floppy name MENU.BAS"), std::string::npos);
        std::filesystem::remove(unit_ / "Menu.Bas");
    }

    // 110 new files plus the three exportable ones make 113, one past the 112 entries of the
    // default image. The hidden file and the subfolder are not counted.
    for (int i = 0; i < 110; ++i) {
        write_file(unit_ / ("F" + std::to_string(i)), disk_file(1, 0, {}));
    }
    auto full = export_image(unit_, folder_ / "y.fd", {});
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message,
              (folder_ / "y.fd").string() + ": 113 files, the directory holds 112");
    // A refused export leaves nothing at the target, finished or partial.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "y.fd"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "y.fd.partial"));
}

// Files with no floppy form are left out with their reason; the others make the image.
TEST_F(DiskExport, WhatFitsLeavesOutAndListsTheFilesWithNoFloppyForm) {
    // 72 bytes is under the 128-byte header, and type 5 is a record file. The long name and, on
    // hosts that tell case apart, Menu.Bas are each refused with their own reason.
    write_file(unit_ / "NR3.DAT", std::vector<std::uint8_t>(72, 0x20));
    write_file(unit_ / "FICHES.DAT", disk_file(5, 0, pattern(300)));
    write_file(unit_ / "TOOLONGNAME.BAS", disk_file(0, 0, {}));
    write_file(unit_ / "Menu.Bas", disk_file(0, 0, {}));  // where case is ignored, MENU.BAS
    auto exported = export_what_fits(unit_, folder_ / "w.fd", {});
    ASSERT_TRUE(exported) << exported.error().message;
    EXPECT_EQ(exported.value().written,
              (std::vector<std::string>{"LOADER", "MENU.BAS", "NOTES.TXT"}));
    // The expected list is in byte order of host names. Menu.Bas is slotted in at index 1 only
    // where case counts.
    std::vector<std::pair<std::string, std::string>> expected{
        {"FICHES.DAT", "record file (type 5), which has no floppy form"},
        {"NR3.DAT", "shorter than the 128-byte disk file header"},
        {"TOOLONGNAME.BAS", "name does not fit 8 characters, a full stop and 3 characters"},
    };
    if (!quorvel::test::host_ignores_case) {
        expected.insert(expected.begin() + 1, {"Menu.Bas", "same floppy name MENU.BAS as " +
                                                               (unit_ / "MENU.BAS").string()});
    }
    ASSERT_EQ(exported.value().left_out.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(exported.value().left_out[i].path, (unit_ / expected[i].first).string());
        EXPECT_EQ(exported.value().left_out[i].reason, expected[i].second);
    }
    // Only the three written files come back from the image.
    auto imported = import_image(folder_ / "w.fd", folder_ / "back", {});
    ASSERT_TRUE(imported) << imported.error().message;
    EXPECT_EQ(imported.value().size(), 3u);

    // The strict export refuses the first of them and writes nothing.
    auto strict = export_image(unit_, folder_ / "s.fd", {});
    // The strict export stops at FICHES.DAT, the first of the left-out files in that order, and
    // creates no s.fd.
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().message,
              (unit_ / "FICHES.DAT").string() + ": record file (type 5), which has no floppy form");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "s.fd"));
}

}  // namespace
}  // namespace quorvel::image
