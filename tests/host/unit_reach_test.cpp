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

// Entries of B: that are links. Each case: the entry, where it leads (empty: a plain file or
// nothing) and whether B: serves it. Only what lies inside B:'s directory as it resolves now is.
TEST(UnitReach, ALinkIsServedOnlyWhenItLeadsInsideTheUnit) {
    TempStartDirectory dir;
    const fs::path work = dir.work_dir();
    write_file(dir.mailbox(3), Bytes(128, 0));
    write_file(dir.path() / "quorvel.lock", Bytes{});
    write_file(dir.path() / "notes.txt", Bytes{'n'});
    write_file(work / "REAL.TXT", Bytes{'r'});
    fs::create_directory(work / "sub");
    write_file(work / "sub" / "DEEP.TXT", Bytes{'d'});
    struct Case {
        std::string name;
        fs::path target;
        bool served;
    };
    const std::vector<Case> cases = {
        {"PLAIN.TXT", "", true},
        {"MISSING.TXT", "", true},
        {"MAILBOX.TXT", fs::path("..") / "p03.nr3", false},
        {"LOCK.TXT", fs::path("..") / "quorvel.lock", false},
        {"OUTSIDE.TXT", dir.path() / "notes.txt", false},
        {"UP.TXT", fs::path("sub") / ".." / ".." / "notes.txt", false},
        {"FOLDER.TXT", fs::path("..") / "a", false},
        {"ITSELF.TXT", ".", false},
        {"DANGLING.TXT", fs::path("..") / "made.txt", false},
        {"HOP.TXT", "MAILBOX.TXT", false},
        {"INSIDE.TXT", "REAL.TXT", true},
        {"ABSOLUTE.TXT", work / "REAL.TXT", true},
        {"DEEP.TXT", fs::path("sub") / "DEEP.TXT", true},
        {"SUBDIR.TXT", "sub", true},
        {"CHAIN.TXT", "INSIDE.TXT", true},
    };
    write_file(work / "PLAIN.TXT", Bytes{'p'});
    for (const Case& c : cases) {
        if (c.target.empty()) {
            continue;
        }
        std::error_code error;
        fs::create_symlink(c.target, work / c.name, error);
        if (error) {
            GTEST_SKIP() << "no symbolic link here: " << error.message();
        }
    }
    const std::string start = dir.path().string();
    const std::string unit = work.string() + std::string(1, path_separator);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entry_in_unit(unit, (work / c.name).string()), c.served);
        EXPECT_EQ(path_in_unit(unit, start, c.name).has_value(), c.served);
    }
    // The unit itself reached through a link: its entries are judged against where it leads.
    std::error_code error;
    fs::create_directory_symlink(work, dir.path() / "alias", error);
    ASSERT_FALSE(error) << error.message();
    const std::string alias = (dir.path() / "alias").string() + std::string(1, path_separator);
    EXPECT_TRUE(path_in_unit(alias, start, "INSIDE.TXT").has_value());
    EXPECT_FALSE(path_in_unit(alias, start, "MAILBOX.TXT").has_value());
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
