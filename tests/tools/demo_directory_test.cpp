// The demo start directory: usable by the server at once, and never destroying user files.
#include <gtest/gtest.h>

#include "boot/application_table.hpp"
#include "lib/demo_directory.hpp"
#include "lib/disk_file.hpp"
#include "lib/names.hpp"
#include "lib/record_file.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::tools {
namespace {

// Builds the demo in a fresh subdirectory, then reads it back through the library's own readers:
// the table from a/NR3.DAT, the boot descriptor it names, the unwrapped DEMO.BIN and the records
// of FICHES.DAT.
TEST(DemoDirectory, HoldsAnApplicationWhoseBootFileExists) {
    test::TempStartDirectory dir;
    const auto start = dir.path() / "demo";
    make_demo_directory(start);
    EXPECT_TRUE(std::filesystem::is_empty(start / "b"));

    const auto nr3 = HostFile::open((start / "a" / "NR3.DAT").string(), HostFile::Mode::read);
    ASSERT_TRUE(nr3);
    ApplicationTable table;
    // A count of 1 means the demo writes a single application entry, and that entry's signature is
    // the demo's.
    table.load(*nr3);
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(table.entries[0].signature, parse_signature(demo_signature));
    const std::string boot = descriptor_text(table.entries[0].boot_descriptor);
    EXPECT_EQ(boot, "A:DEMO.BIN");
    // declared_data strips the disk-file header, so a non-empty result means DEMO.BIN carries data
    // and not just a header.
    const Bytes program = declared_data(test::read_file(start / "a" / "DEMO.BIN"), "DEMO.BIN");
    EXPECT_FALSE(program.empty());
    EXPECT_EQ(list_records(test::read_file(start / "a" / "FICHES.DAT"), "FICHES.DAT").size(), 3u);
}

TEST(DemoDirectory, RunningItAgainKeepsWhatIsThere) {
    test::TempStartDirectory dir;
    // A user's own table, under another letter case, and a changed sample.
    test::write_file(dir.system_dir() / "nr3.dat", test::nr3_dat({{"MINE", 1, "MINE", "BIN"}}));
    // The first run adds what is missing beside the lower-case table; the sample is then changed
    // so the second run has something it could overwrite.
    make_demo_directory(dir.path());
    test::write_text(dir.system_dir() / "DEMO.BIN", "changed");

    const auto lines = make_demo_directory(dir.path());
    for (const std::string& line : lines) {
        // rfind with position 0 returning 0 is a starts-with test: every line of the second run
        // must report a kept file.
        EXPECT_EQ(line.rfind("kept ", 0), 0u) << line;
    }
    // On a case-insensitive file system NR3.DAT and nr3.dat are one file, hence equivalent;
    // elsewhere, no second table may appear beside the user's.
    EXPECT_FALSE(
        std::filesystem::exists(dir.system_dir() / "NR3.DAT") &&
        !std::filesystem::equivalent(dir.system_dir() / "NR3.DAT", dir.system_dir() / "nr3.dat"));
    EXPECT_EQ(test::read_file(dir.system_dir() / "nr3.dat"),
              test::nr3_dat({{"MINE", 1, "MINE", "BIN"}}));
    const Bytes changed = test::read_file(dir.system_dir() / "DEMO.BIN");
    EXPECT_EQ(std::string(changed.begin(), changed.end()), "changed");
}

}  // namespace
}  // namespace quorvel::tools
