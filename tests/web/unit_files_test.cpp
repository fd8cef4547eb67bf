// What the web console reads of a unit: the rules of a station's requests.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_directory.hpp"
#include "unit_files.hpp"

namespace quorvel::web {
namespace {

using test::TempDirectory;
using test::write_text;

// The whole file as a download reads it, in blocks of 3 bytes; nullopt when not opened.
std::optional<std::string> read_whole(const std::unique_ptr<OpenedFile>& file) {
    if (!file) {
        return std::nullopt;
    }
    std::string bytes;
    char block[3];
    while (const std::size_t got = file->read_at(bytes.size(), block, sizeof block)) {
        bytes.append(block, got);
    }
    EXPECT_EQ(bytes.size(), file->size());
    return bytes;
}

TEST(UnitFiles, ListsAndReadsOnlyRegularFilesOfTheDirectory) {
    TempDirectory root;
    const auto unit = root.path() / "b";
    std::filesystem::create_directory(unit);
    write_text(unit / "PROG.BAS", "10 PRINT");
    write_text(unit / "<img src=x onerror=alert(1)>", "hostile");
    write_text(root.path() / "secret.txt", "outside");
    std::filesystem::create_directory(unit / "SUB");
    const std::string directory = unit.string() + "/";
#ifndef _WIN32
    std::filesystem::create_symlink(root.path() / "secret.txt", unit / "LINK.TXT");
#endif

    const std::string start = root.path().string();
    const auto files = list_unit(directory, start, 100);
    ASSERT_TRUE(files);
    std::vector<std::string> names;
    for (const auto& file : *files) {
        names.push_back(file.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"<img src=x onerror=alert(1)>", "PROG.BAS"}));
    EXPECT_EQ(files->back().size, 8u);
    EXPECT_EQ(list_unit(directory, start, 1)->size(), 1u);
    EXPECT_FALSE(list_unit((root.path() / "missing").string(), start, 100));

    EXPECT_EQ(read_whole(open_unit_file(directory, start, "PROG.BAS")), "10 PRINT");
    const std::vector<std::string> refusals = {"../secret.txt",
                                               "..",
                                               ".",
                                               "",
                                               "SUB",
                                               "LINK.TXT",
                                               "prog.bas",
                                               "SUB/../PROG.BAS",
                                               "missing",
                                               std::string("PROG.BAS\0", 9),
                                               "..\\secret.txt"};
    for (const std::string& refused : refusals) {
        EXPECT_FALSE(open_unit_file(directory, start, refused)) << refused;
    }
    EXPECT_EQ(read_whole(open_spool(unit.string() + "/PROG.BAS")), "10 PRINT");
    EXPECT_FALSE(open_spool(unit.string() + "/SUB"));
}

// A unit the core refuses is refused here too: the start directory, or a link to it that took
// the unit's place while the server runs, shows neither the mailboxes nor quorvel.lock.
TEST(UnitFiles, AUnitThatIsTheStartDirectoryIsNeitherListedNorRead) {
    TempDirectory root;
    const auto unit = root.path() / "b";
    std::filesystem::create_directory(unit);
    write_text(root.path() / "p01.nr3", "mailbox");
    const std::string start = root.path().string();
    const std::string directory = unit.string() + "/";
    ASSERT_TRUE(list_unit(directory, start, 100));
    EXPECT_FALSE(list_unit(start + "/", start, 100));
    EXPECT_FALSE(open_unit_file(start + "/", start, "p01.nr3"));
    std::filesystem::remove(unit);
    std::error_code error;
    std::filesystem::create_directory_symlink(".", unit, error);
    if (error) {
        GTEST_SKIP() << "no symbolic link here: " << error.message();
    }
    EXPECT_FALSE(list_unit(directory, start, 100));
    EXPECT_FALSE(open_unit_file(directory, start, "p01.nr3"));
}

TEST(UnitFiles, SpoolTailKeepsTheLastBytes) {
    TempDirectory root;
    write_text(root.path() / "quorvelprinter.txt", "0123456789");
    const auto path = (root.path() / "quorvelprinter.txt").string();
    const SpoolTail tail = read_spool_tail(path, 4);
    EXPECT_EQ(tail.bytes, "6789");
    EXPECT_TRUE(tail.cut);
    EXPECT_EQ(tail.size, 10u);
    EXPECT_FALSE(read_spool_tail(path, 10).cut);
    EXPECT_EQ(read_spool_tail((root.path() / "none").string(), 4).bytes, "");
}

}  // namespace
}  // namespace quorvel::web
