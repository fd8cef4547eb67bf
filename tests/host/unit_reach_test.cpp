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

// A unit serves the directory chosen for it, by what it is. Each case: what takes the chosen
// B:'s place while the server runs ("mv b b.old" first, when asked), and what unit_reach says.
TEST(UnitReach, AUnitIsTheDirectoryThatWasChosen) {
    enum class Put {
        nothing,
        link_outside,
        link_to_moved,
        new_directory,
        made_anew,
        link_to_start
    };
    struct Case {
        const char* what;
        bool move_away;
        Put put;
        UnitReach reach;
    };
    const std::vector<Case> cases = {
        {"left alone", false, Put::nothing, UnitReach::usable},
        {"moved away", true, Put::nothing, UnitReach::missing},
        {"a link to a directory outside", true, Put::link_outside, UnitReach::replaced},
        {"a directory made in its place", true, Put::new_directory, UnitReach::replaced},
        // Removed, the chosen directory keeps its identity: a new one never has it.
        {"removed, then a directory made anew", false, Put::made_anew, UnitReach::replaced},
        {"a link to the chosen directory itself", true, Put::link_to_moved, UnitReach::usable},
        {"a link to the start directory", true, Put::link_to_start,
         UnitReach::over_start_directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempStartDirectory dir;
        TempStartDirectory outside;
        const std::string start = dir.path().string();
        const fs::path b = dir.work_dir();
        const std::string work = b.string() + std::string(1, path_separator);
        write_file(outside.path() / "id_rsa", Bytes{'k'});
        choose_unit_directory(work);
        ASSERT_EQ(unit_reach(work, start), UnitReach::usable);
        if (c.move_away) {
            fs::rename(b, dir.path() / "b.old");
        }
        std::error_code error;
        switch (c.put) {
            case Put::nothing:
                break;
            case Put::link_outside:
                fs::create_directory_symlink(outside.path(), b, error);
                break;
            case Put::link_to_moved:
                fs::create_directory_symlink("b.old", b, error);
                break;
            case Put::new_directory:
                fs::create_directory(b);
                break;
            case Put::made_anew:
                fs::remove_all(b);
                fs::create_directory(b);
                break;
            case Put::link_to_start:
                fs::create_directory_symlink(".", b, error);
                break;
        }
        if (error) {
            GTEST_SKIP() << "no symbolic link here: " << error.message();
        }
        EXPECT_EQ(unit_reach(work, start), c.reach);
        if (c.reach != UnitReach::usable) {
            EXPECT_EQ(path_in_unit(work, start, "id_rsa"), std::nullopt);
        }
        // Chosen again (a browse, a restart): what is there now is served.
        choose_unit_directory(work);
        const UnitReach again = unit_reach(work, start);
        EXPECT_EQ(again, c.reach == UnitReach::replaced ? UnitReach::usable : c.reach);
        if (c.put == Put::link_outside) {
            EXPECT_NE(path_in_unit(work, start, "id_rsa"), std::nullopt);
        }
    }
}

// A unit chosen while its directory is missing takes the first directory seen there, and no
// other after it.
TEST(UnitReach, AUnitChosenMissingTakesTheFirstDirectorySeen) {
    TempStartDirectory dir;
    const std::string start = dir.path().string();
    const fs::path c = dir.path() / "c";
    const std::string unit = c.string() + std::string(1, path_separator);
    choose_unit_directory(unit);
    EXPECT_EQ(unit_reach(unit, start), UnitReach::missing);
    fs::create_directory(c);
    EXPECT_EQ(unit_reach(unit, start), UnitReach::usable);
    fs::rename(c, dir.path() / "c.old");
    fs::create_directory(c);
    EXPECT_EQ(unit_reach(unit, start), UnitReach::replaced);
    EXPECT_TRUE(unit_refused(UnitReach::replaced));
}

}  // namespace
}  // namespace quorvel::test
