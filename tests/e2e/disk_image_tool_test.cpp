// The import and export subcommands through the real quorvel-disk: output and exit statuses.
#include <gtest/gtest.h>

#include "image/disk_import.hpp"
#include "image/image_fixtures.hpp"

#ifdef QUORVEL_DISK_BINARY

#include "client/run_program.hpp"
#include "host/host_path.hpp"

namespace quorvel::image {
namespace {

using client::ProgramResult;
using client::run_program;
using test::make_file;
using test::on_host;
using test::TempDirectory;
using test::write_file;

// The tool's arguments are UTF-8 text.
std::string text(const std::filesystem::path& path) {
    return path_text(path);
}

// Standard error is a text stream: its lines end in CR LF on Windows (standard output carries
// file bytes and is binary everywhere).
const std::string error_line_end = on_host<std::string>("\n", "\r\n");

ProgramResult run(const std::vector<std::string>& arguments) {
    return run_program(QUORVEL_DISK_BINARY, arguments);
}

class ImageCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        ThomsonFile menu = make_file("MENU", "BAS", 1234, 0, 0x00);
        menu.date = {1, 9, 89};
        write_file(image_, build_side(Geometry{40, Density::single, 1},
                                      {menu, make_file("NOTE", "", 0, 3, 0xFF)}));
    }
    TempDirectory folder_;
    std::filesystem::path image_ = folder_ / "disk.fd";
};

TEST_F(ImageCommands, ListsWithoutWriting) {
    const ProgramResult listed = run({"import", text(image_), "--list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out,
              "NAME         TYPE   FLAG       SIZE  DATE\n"
              "MENU.BAS     0 B    00 B       1234  01/09/89\n"
              "NOTE         3 A    FF A          0  13/12/26\n");
    EXPECT_EQ(listed.err, "");
}

TEST_F(ImageCommands, ImportsAndExportsWithTheirExitStatuses) {
    const auto unit = folder_ / "unit";
    EXPECT_EQ(run({"import", text(image_), text(unit)}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(unit / "MENU.BAS"));
    EXPECT_TRUE(std::filesystem::exists(unit / "NOTE"));

    const ProgramResult again = run({"import", text(image_), text(unit)});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "quorvel-disk: " + text(unit / "MENU.BAS") +
                             ": already exists (--force overwrites)" + error_line_end);
    EXPECT_EQ(run({"import", text(image_), text(unit), "--force"}).status, 0);

    EXPECT_EQ(
        run({"export", text(unit), text(folder_ / "out.sap"), "--tracks", "40", "--density", "sd"})
            .status,
        0);
    EXPECT_EQ(std::filesystem::file_size(folder_ / "out.sap"), 66U + 640U * 134U);

    // A unit with an application table: left out and listed, or refused with --strict.
    write_file(unit / "NR3.DAT", std::vector<std::uint8_t>(72, 0x20));
    const ProgramResult fits = run({"export", text(unit), text(folder_ / "fits.fd")});
    EXPECT_EQ(fits.status, 0);
    EXPECT_EQ(fits.out, "MENU.BAS\nNOTE\n");
    EXPECT_EQ(fits.err, "left out " + text(unit / "NR3.DAT") +
                            ": shorter than the 128-byte disk file header" + error_line_end);
    const ProgramResult strict =
        run({"export", "--strict", text(unit), text(folder_ / "strict.fd")});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, "");
    EXPECT_EQ(strict.err, "quorvel-disk: " + text(unit / "NR3.DAT") +
                              ": shorter than the 128-byte disk file header" + error_line_end);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "strict.fd"));

    write_file(folder_ / "short.fd", {1, 2, 3});
    const ProgramResult bad = run({"import", text(folder_ / "short.fd"), text(unit)});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "quorvel-disk: " + text(folder_ / "short.fd") +
                           ": wrong size for a .fd image: 3 bytes (81920, 163840, 327680 or "
                           "655360 expected)" +
                           error_line_end);

    const std::vector<std::vector<std::string>> usages{
        {"import"},
        {"export", text(unit)},
        {"import", "x", "y", "--side", "2"},
        {"export", "a", "b", "--tracks", "60"},
        {"export", "a", "b", "--tracks", "80", "--density", "sd"},
        {"export", "a", "b", "--format", "img"},
        {"frobnicate"}};
    for (const std::vector<std::string>& usage : usages) {
        EXPECT_EQ(run(usage).status, 2) << usage.front() << " " << usage.back();
    }
}

// Names read from an image are shown as the EventLog shows a station's names: an escape
// sequence does not colour the terminal, a line end does not forge a listing line, and the
// bytes from 0x80 are the Windows-1252 characters a station writes.
TEST(ImageNames, AreShownNotObeyed) {
    TempDirectory folder;
    const auto image = folder / "names.fd";
    write_file(image, build_side(Geometry{40, Density::single, 1},
                                 {make_file("\x1b[31mRED", "", 10), make_file("A\nB", "BAS", 20),
                                  make_file("\xe9T\xe9", "", 30)}));
    const ProgramResult listed = run({"import", text(image), "--list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "NAME         TYPE   FLAG       SIZE  DATE\n"
              "\\x1b[31mRED  2 M    00 B         10  13/12/26\n"
              "A\\x0aB.BAS   2 M    00 B         20  13/12/26\n"
              "\xc3\xa9T\xc3\xa9        2 M    00 B         30  13/12/26\n");

    const ProgramResult refused = run({"import", text(image), text(folder / "unit")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "quorvel-disk: " + text(image) +
                               ": file name \"\\x1b[31mRED\" cannot be a host file" +
                               error_line_end);
}

}  // namespace
}  // namespace quorvel::image

#else

#include <gtest/gtest.h>

// Without CLI11 the tool is not built: the loss shows as a skipped test.
TEST(ImageCommands, NeedsTheTool) {
    GTEST_SKIP() << "quorvel-disk is not built (CLI11 was not found)";
}

#endif
