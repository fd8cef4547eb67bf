#include "host/unit_reach.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exchange/server_config.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

TEST(UnitReach, AUnitIsLookedAtByWhatItIs) {
    TempStartDirectory dir;
    fs::create_directory(dir.path() / "sub");
    const std::string start = dir.path().string();
    const std::string sep(1, path_separator);
    struct Case {
        std::string directory;
        UnitReach reach;
    };
    const std::vector<Case> cases = {
        {start + sep + "a" + sep, UnitReach::usable},
        {start + sep + "sub" + sep, UnitReach::usable},
        {start + sep + "nosuch" + sep, UnitReach::missing},
        {"", UnitReach::none},
        {start + sep, UnitReach::over_start_directory},
        // Other texts for the same directories: found by what they are.
        {start + sep + "a" + sep + ".." + sep, UnitReach::over_start_directory},
        {dir.path().parent_path().string() + sep, UnitReach::over_start_directory},
        {dir.path().root_path().string(), UnitReach::over_start_directory},
        // A NUL byte would end the path early at the host: "START/b" NUL "x" is no path, not b.
        {start + sep + "b" + std::string(1, '\0') + "x" + sep, UnitReach::unusable_path},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unit_reach(c.directory, start), c.reach) << c.directory;
    }
}

// Looked at as it is now: the same text turns into a link to the start directory.
TEST(UnitReach, ADirectoryReplacedByALinkToTheStartDirectoryIsRefusedAtOnce) {
    TempStartDirectory dir;
    const std::string start = dir.path().string();
    const std::string work = dir.work_dir().string() + std::string(1, path_separator);
    ASSERT_EQ(unit_reach(work, start), UnitReach::usable);
    fs::remove_all(dir.work_dir());
    std::error_code error;
    fs::create_directory_symlink(".", dir.work_dir(), error);
    if (error) {
        GTEST_SKIP() << "no symbolic link here: " << error.message();
    }
    EXPECT_EQ(unit_reach(work, start), UnitReach::over_start_directory);
    EXPECT_EQ(path_in_unit(work, start, "p01.nr3"), std::nullopt);
}

TEST(UnitReach, ANameStaysAPlainEntryOfTheUnit) {
    struct Case {
        std::string name;
        bool stays;
    };
    const std::vector<Case> cases = {
        {"MENU.BAS", true},
        {"DATA.", true},
        {"A.B.C", true},
        {"", false},
        {".", false},
        {"..", false},
        {"...", false},
        {"../p01.nr3", false},
        {"x/y", false},
        {"x\\y", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stays_in_unit(c.name), c.stays) << c.name;
    }
    TempStartDirectory dir;
    const std::string start = dir.path().string();
    const std::string system = dir.system_dir().string() + std::string(1, path_separator);
    EXPECT_EQ(path_in_unit(system, start, "MENU.BAS"), (dir.system_dir() / "MENU.BAS").string());
    EXPECT_EQ(path_in_unit(system, start, ".."), std::nullopt);
    EXPECT_EQ(path_in_unit(start + std::string(1, path_separator), start, "p01.nr3"), std::nullopt);
}

}  // namespace
}  // namespace quorvel::test
