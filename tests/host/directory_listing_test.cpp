// The kept listing of a unit directory: reused while the directory is unchanged, taken again
// as soon as an entry comes or goes.
#include "host/directory_listing.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>

#include "host/name_lookup.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

// The directory as if nobody had touched it for hours: its listing is trusted and kept.
void age(const fs::path& directory, int hours) {
    set_modified_time(directory, std::time(nullptr) - 3600 * hours);
}

// The entry of unit's listing that name denotes ignoring case (the exact name is not tried
// first, so that the listing is asked on hosts that ignore case too).
std::optional<std::string> found_in_listing(const std::string& unit, const std::string& name) {
    const auto listing = list_directory(unit);
    const auto index = listing ? listing->find_ignoring_case(name) : std::nullopt;
    if (!index) {
        return std::nullopt;
    }
    return unit + listing->names()[*index];
}

TEST(DirectoryListing, KeptWhileUnchangedAndTakenAgainAfterAChange) {
    TempStartDirectory dir;
    const std::string unit = dir.work_dir().string() + path_separator;
    write_text(dir.work_dir() / "Data.Bin", "1");
    age(dir.work_dir(), 1);
    const auto first = list_directory(unit);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list_directory(unit), first);
    EXPECT_EQ(found_in_listing(unit, "DATA.BIN"), unit + "Data.Bin");

    struct Change {
        const char* what;
        std::function<void()> make;
        const char* name;
        std::optional<std::string> found;
    };
    const std::vector<Change> changes = {
        {"an entry comes", [&] { write_text(dir.work_dir() / "new.txt", "2"); }, "NEW.TXT",
         unit + "new.txt"},
        {"an entry goes", [&] { fs::remove(dir.work_dir() / "Data.Bin"); }, "DATA.BIN",
         std::nullopt},
        {"an entry is renamed",
         [&] { fs::rename(dir.work_dir() / "new.txt", dir.work_dir() / "Other.txt"); }, "OTHER.TXT",
         unit + "Other.txt"},
    };
    int hours = 1;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        age(dir.work_dir(), ++hours);  // set back, but never to a time seen before
        EXPECT_EQ(found_in_listing(unit, change.name), change.found);
    }
}

TEST(DirectoryListing, FoldedNamesPreferTheFirstInByteOrder) {
    TempStartDirectory dir;
    const std::string unit = dir.work_dir().string() + path_separator;
    for (const char* name : {"data", "Data", "DATa"}) {
        write_text(dir.work_dir() / name, name);
    }
    // Where case is ignored, the three names are one file, which the station's spelling names.
    EXPECT_EQ(find_host_file(unit, "dAtA"), unit + on_host<std::string>("DATa", "dAtA"));
    EXPECT_EQ(list_directory((dir.path() / "missing").string()), nullptr);
    write_text(dir.path() / "plain", "x");
    EXPECT_EQ(list_directory((dir.path() / "plain").string()), nullptr);
}

}  // namespace
}  // namespace quorvel::test
