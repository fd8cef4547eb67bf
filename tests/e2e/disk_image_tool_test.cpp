// The import and export subcommands through the real quorvel-disk: output and exit statuses.
#include <gtest/gtest.h>

#include <cstdio>

#include "image/disk_import.hpp"
#include "image/image_fixtures.hpp"

// Run through popen and a POSIX shell (the Windows build runs quorvel-disk in its own tests).
#if defined(QUORVEL_DISK_BINARY) && !defined(_WIN32)

namespace quorvel::image {
namespace {

using test::make_file;
using test::TempDirectory;
using test::write_file;

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

struct CommandRun {
    int status = -1;
    std::string output;
};

// Runs the binary with arguments; standard output and error together.
CommandRun run(const std::string& arguments) {
    CommandRun result;
    const std::string command = std::string(QUORVEL_DISK_BINARY) + " " + arguments + " 2>&1";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            result.output += buffer;
        }
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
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
    const CommandRun listed = run("import " + quoted(image_) + " --list");
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.output,
              "NAME         TYPE   FLAG       SIZE  DATE\n"
              "MENU.BAS     0 B    00 B       1234  01/09/89\n"
              "NOTE         3 A    FF A          0  13/12/26\n");
}

TEST_F(ImageCommands, ImportsAndExportsWithTheirExitStatuses) {
    const auto unit = folder_ / "unit";
    EXPECT_EQ(run("import " + quoted(image_) + " " + quoted(unit)).status, 0);
    EXPECT_TRUE(std::filesystem::exists(unit / "MENU.BAS"));
    EXPECT_TRUE(std::filesystem::exists(unit / "NOTE"));

    const CommandRun again = run("import " + quoted(image_) + " " + quoted(unit));
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.output, "quorvel-disk: " + (unit / "MENU.BAS").string() +
                                ": already exists (--force overwrites)\n");
    EXPECT_EQ(run("import " + quoted(image_) + " " + quoted(unit) + " --force").status, 0);

    EXPECT_EQ(run("export " + quoted(unit) + " " + quoted(folder_ / "out.sap") +
                  " --tracks 40 --density sd")
                  .status,
              0);
    EXPECT_EQ(std::filesystem::file_size(folder_ / "out.sap"), 66U + 640U * 134U);

    // A unit with an application table: left out and listed, or refused with --strict.
    write_file(unit / "NR3.DAT", std::vector<std::uint8_t>(72, 0x20));
    const CommandRun fits = run("export " + quoted(unit) + " " + quoted(folder_ / "fits.fd"));
    EXPECT_EQ(fits.status, 0);
    EXPECT_EQ(fits.output, "MENU.BAS\nNOTE\nleft out " + (unit / "NR3.DAT").string() +
                               ": shorter than the 128-byte disk file header\n");
    const CommandRun strict =
        run("export --strict " + quoted(unit) + " " + quoted(folder_ / "strict.fd"));
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.output, "quorvel-disk: " + (unit / "NR3.DAT").string() +
                                 ": shorter than the 128-byte disk file header\n");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "strict.fd"));

    write_file(folder_ / "short.fd", {1, 2, 3});
    const CommandRun bad = run("import " + quoted(folder_ / "short.fd") + " " + quoted(unit));
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.output, "quorvel-disk: " + (folder_ / "short.fd").string() +
                              ": wrong size for a .fd image: 3 bytes (81920, 163840, 327680 or "
                              "655360 expected)\n");

    for (const std::string& usage : std::vector<std::string>{
             std::string("import"), "export " + quoted(unit), "import x y --side 2",
             "export a b --tracks 60", "export a b --tracks 80 --density sd",
             "export a b --format img", "frobnicate"}) {
        EXPECT_EQ(run(usage).status, 2) << usage;
    }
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
