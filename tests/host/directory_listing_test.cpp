// The kept listing of a unit directory: reused while the directory is unchanged, taken again
// as soon as an entry comes or goes.
#include "host/directory_listing.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    struct stat status {};
    ASSERT_EQ(::stat(directory.c_str(), &status), 0);
    const timespec times[2] = {status.st_atim, {status.st_mtim.tv_sec - 3600 * hours, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, directory.c_str(), times, 0), 0);
}

TEST(DirectoryListing, KeptWhileUnchangedAndTakenAgainAfterAChange) {
    TempStartDirectory dir;
    const std::string unit = dir.work_dir().string() + "/";
    write_text(dir.work_dir() / "Data.Bin", "1");
    age(dir.work_dir(), 1);
    const auto first = list_directory(unit);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list_directory(unit), first);
    EXPECT_EQ(find_host_file(unit, "DATA.BIN"), unit + "Data.Bin");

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
        EXPECT_EQ(find_host_file(unit, change.name), change.found);
    }
}

TEST(DirectoryListing, FoldedNamesPreferTheFirstInByteOrder) {
    TempStartDirectory dir;
    const std::string unit = dir.work_dir().string() + "/";
    for (const char* name : {"data", "Data", "DATa"}) {
        write_text(dir.work_dir() / name, name);
    }
    EXPECT_EQ(find_host_file(unit, "dAtA"), unit + "DATa");
    EXPECT_EQ(list_directory((dir.path() / "missing").string()), nullptr);
    write_text(dir.path() / "plain", "x");
    EXPECT_EQ(list_directory((dir.path() / "plain").string()), nullptr);
}

}  // namespace
}  // namespace quorvel::test
