#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "support/station_harness.hpp"

namespace quorvel::test {
namespace {

TEST(Browse, ChosenFileCutsToItsDirectory) {
    struct Case {
        std::string chosen;
        std::string directory;
    };
    const std::vector<Case> cases = {
        {"/srv/disk/NR3.DAT", "/srv/disk/"},
        {"/srv/disk/", "/srv/disk/"},
        {"/x", "/x"},  // the separator at the first character is not searched
        {"name", "name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(directory_of_chosen_file(c.chosen), c.directory) << c.chosen;
    }
}

// A path that names a directory is that directory; any other path stands for a file of its
// directory, whether that file exists or not. The result always ends with a separator.
TEST(Browse, ChoiceOfADirectoryIsThatDirectory) {
    TempStartDirectory dir;
    const std::string start = dir.path().string();
    struct Case {
        std::string chosen;
        std::string directory;
    };
    const std::string sep(1, path_separator);
    const std::vector<Case> cases = {
        {start + sep + "b", start + sep + "b" + sep},
        {start + sep + "b" + sep, start + sep + "b" + sep},
        {start + sep + "b" + sep + "NEW.DAT", start + sep + "b" + sep},
        {start + sep + "a" + sep + "NR3.DAT", start + sep + "a" + sep},
        {sep + "x", sep + "x" + sep},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(directory_of_choice(c.chosen), c.directory) << c.chosen;
    }
}

TEST(Browse, CancelKeepsTheDirectoryButClearsTheLogAndInitialisesAgain) {
    StationHarness harness;
    const ServerConfig before = harness.server().config();
    harness.front_end().choices.push_back(std::nullopt);
    harness.server().browse(Unit::work, harness.front_end().chooser());
    EXPECT_EQ(harness.front_end().clear_count, 1);
    EXPECT_EQ(harness.server().config().work_directory, before.work_directory);
    EXPECT_EQ(harness.front_end().log.at(1), "Le nanoréseau est initialisé.");
    EXPECT_EQ(harness.front_end().log.size(), 5u);
    EXPECT_TRUE(harness.front_end().cycle_running());
    EXPECT_EQ(harness.front_end().chooser_directories.at(0), before.work_directory);
    EXPECT_EQ(harness.front_end().chooser_fallbacks.at(0), before.start_directory);
}

TEST(Browse, SystemDirectoryWithoutNr3DatStopsTheCycleUntilABrowseFindsOne) {
    StationHarness harness;
    const std::string good = harness.server().config().system_directory;
    for (int i = 0; i < 10; ++i) {
        harness.visit_next_station();
    }
    harness.front_end().choices.push_back((harness.dir().work_dir() / "anything").string());
    harness.server().browse(Unit::system, harness.front_end().chooser());
    EXPECT_EQ(harness.server().config().system_directory,
              harness.dir().work_dir().string() + path_separator);
    EXPECT_FALSE(harness.front_end().cycle_running());
    EXPECT_EQ(harness.front_end().log.at(1), "ERREUR: le nanoréseau ne peut pas être initialisé.");

    harness.front_end().choices.push_back(good + "NR3.DAT");
    harness.server().browse(Unit::system, harness.front_end().chooser());
    EXPECT_EQ(harness.server().config().system_directory, good);
    EXPECT_TRUE(harness.front_end().cycle_running());
    harness.visit_next_station();  // the rotation goes on after the last station visited
    EXPECT_EQ(harness.state().current_station, 11);
}

// A path longer than a unit directory may be (259 characters) keeps the unit as it was, and the
// operator is told: it is no cancel. Characters are counted, not bytes: 200 accented letters
// (400 bytes) are a path the unit takes.
TEST(Browse, TooLongPathIsRefusedAndTold) {
    struct Case {
        std::string chosen;
        std::optional<std::string> told;  // nullopt: the path is taken
    };
    std::string accented;
    for (int i = 0; i < 200; ++i) {
        accented += "\xC3\xA9";  // é
    }
    const std::vector<Case> cases = {
        {"/" + std::string(300, 'd') + "/file",
         "Parcourir: le chemin choisi a 306 caractères, plus que les 259 permis: A: reste "},
        {"/" + std::string(253, 'd') + "/file", std::nullopt},
        {"/" + accented + "/file", std::nullopt},
    };
    for (const auto& c : cases) {
        StationHarness harness;
        const std::string before = harness.server().config().system_directory;
        harness.front_end().choices.push_back(c.chosen);
        harness.server().browse(Unit::system, harness.front_end().chooser());
        const auto& lines = harness.front_end().status_lines;
        if (c.told) {
            EXPECT_EQ(harness.server().config().system_directory, before);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), *c.told + before), 1) << c.chosen;
        } else {
            EXPECT_EQ(harness.server().config().system_directory,
                      directory_of_chosen_file(c.chosen));
            EXPECT_EQ(std::count_if(
                          lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("Parcourir:"); }),
                      0);
        }
    }
}

}  // namespace
}  // namespace quorvel::test
