#include "server/unit_directory.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "protocol/error_code.hpp"
#include "protocol/task_codes.hpp"
#include "support/disk_station.hpp"
#include "support/station_harness.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

// B: chosen as the start directory: the operator is told, and a station can neither list the
// mailboxes nor overwrite one (the unit answers as one without directory).
TEST(UnitDirectory, TheStartDirectoryAsAUnitIsRefused) {
    StationHarness harness;
    const std::string start = harness.dir().path().string();
    write_file(harness.dir().mailbox(2), Bytes(128, 0));
    harness.front_end().choices.push_back(start + std::string(1, path_separator) + "p02.nr3");
    harness.server().browse(Unit::work, harness.front_end().chooser());
    ASSERT_EQ(harness.server().config().work_directory, start + std::string(1, path_separator));
    ASSERT_FALSE(harness.front_end().status_lines.empty());
    EXPECT_EQ(harness.front_end().status_lines.back(),
              "Disquette B: le répertoire " + start + std::string(1, path_separator) +
                  " est le répertoire de départ ou le contient: B: n'est pas servi");

    const Bytes created = harness.serve(5, crefi_request(work_unit, "P02", "NR3", 0, 0));
    EXPECT_NE(reply_of(created).at(1), 0);
    EXPECT_EQ(read_file(harness.dir().mailbox(2)), Bytes(128, 0));
    const Bytes listed = harness.serve(5, catalogue_request(task::catp, 1024));
    EXPECT_EQ(reply_of(listed).at(1), static_cast<std::uint8_t>(ErrorCode::unit));

    // Back to a directory of its own, B: serves again.
    harness.front_end().choices.push_back(harness.dir().work_dir().string());
    harness.server().browse(Unit::work, harness.front_end().chooser());
    EXPECT_EQ(reply_of(harness.serve(5, crefi_request(work_unit, "NEW", "DAT", 5, 2))).at(1), 0);
}

// A unit directory that does not exist is served as before, and the operator hears of it once
// per initialisation.
TEST(UnitDirectory, AMissingDirectoryIsToldOnce) {
    StationHarness harness;
    const std::string missing = (harness.dir().path() / "nosuch").string();
    harness.front_end().choices.push_back(missing + std::string(1, path_separator));
    harness.server().browse(Unit::work, harness.front_end().chooser());
    const auto& lines = harness.front_end().status_lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Disquette B: le répertoire " + missing + std::string(1, path_separator) +
                             " n'existe pas"),
              1);
    EXPECT_TRUE(harness.front_end().cycle_running());
}

// B: replaced while the server runs by a link to the start directory ("rm -r b; ln -s . b"): at
// once no station lists the mailboxes or overwrites one, and the operator is told once.
TEST(UnitDirectory, AUnitReplacedByALinkToTheStartDirectoryIsRefusedAtItsNextUse) {
    StationHarness harness;
    const Bytes mailbox_3(128, 7);
    write_file(harness.dir().mailbox(3), mailbox_3);
    ASSERT_EQ(reply_of(harness.serve(5, catalogue_request(task::catp, 1024))).at(1),
              static_cast<std::uint8_t>(ErrorCode::not_found));  // B: empty, served
    fs::remove_all(harness.dir().work_dir());
    std::error_code error;
    fs::create_directory_symlink(".", harness.dir().work_dir(), error);
    if (error) {
        GTEST_SKIP() << "no symbolic link here: " << error.message();
    }

    const Bytes listed = harness.serve(5, catalogue_request(task::catp, 1024));
    EXPECT_EQ(reply_of(listed).at(1), static_cast<std::uint8_t>(ErrorCode::unit));
    EXPECT_EQ(reply_of(listed).at(2), 0);
    EXPECT_EQ(reply_of(listed).at(3), 0);
    const Bytes created = harness.serve(5, crefi_request(work_unit, "P03", "NR3", 0, 0));
    EXPECT_EQ(reply_of(created).at(1), static_cast<std::uint8_t>(ErrorCode::not_found));
    const Bytes opened = harness.serve(5, file_request(task::ouvfe, work_unit, "P03", "NR3"));
    EXPECT_EQ(reply_of(opened).at(1), static_cast<std::uint8_t>(ErrorCode::not_found));
    EXPECT_EQ(read_file(harness.dir().mailbox(3)), mailbox_3);

    // A second later the operator has heard of it, once.
    for (int step = 0; step < 400; ++step) {
        harness.visit_next_station();
    }
    const std::string sep(1, path_separator);
    const std::string told = "Disquette B: le répertoire " + harness.dir().work_dir().string() +
                             sep +
                             " est le répertoire de départ ou le contient: B: n'est pas servi";
    const auto& lines = harness.front_end().status_lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), told), 1);
}

}  // namespace
}  // namespace quorvel::test
