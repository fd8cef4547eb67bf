// What the web console reads of a unit: the rules of a station's requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/temp_directory.hpp"
#include "unit_files.hpp"
#include "unit_listing.hpp"

namespace quorvel::web {
namespace {

using test::TempDirectory;
using test::write_text;

// The whole file as a download reads it, in blocks of 3 bytes; nullopt when not opened.
std::optional<std::string> read_whole(const std::unique_ptr<OpenedFile>& file) {
    // An empty pointer means the open was refused; it becomes nullopt so that a refusal compares
    // unequal to any text.
    if (!file) {
        return std::nullopt;
    }
    std::string bytes;
    char block[3];
    // Each pass reads at offset bytes.size(), and a return of 0 ends the loop; "10 PRINT" arrives
    // as 3, 3 and 2 bytes, then 0, so the last read straddles the end of the file.
    while (const std::size_t got = file->read_at(bytes.size(), block, sizeof block)) {
        bytes.append(block, got);
    }
    // The bytes read in blocks must add up to the size the file reports.
    EXPECT_EQ(bytes.size(), file->size());
    return bytes;
}

TEST(UnitFiles, ListsAndReadsOnlyRegularFilesOfTheDirectory) {
    TempDirectory root;
    const auto unit = root.path() / "b";
    std::filesystem::create_directory(unit);
    write_text(unit / "PROG.BAS", "10 PRINT");
    write_text(unit / "<img src=x onerror=alert(1)>", "hostile");
    // This file sits beside the unit, not in it, and every refusal below must keep it out of
    // reach.
    write_text(root.path() / "secret.txt", "outside");
    std::filesystem::create_directory(unit / "SUB");
    const std::string directory = unit.string() + "/";
#ifndef _WIN32
    // A symbolic link inside the unit that points outside it is neither listed nor opened; Windows
    // skips making it.
    std::filesystem::create_symlink(root.path() / "secret.txt", unit / "LINK.TXT");
#endif

    const std::string start = root.path().string();
    // An empty "after" starts at the first name, and 100 is room for every file here.
    const auto page = list_unit_page(directory, start, "", 100);
    ASSERT_TRUE(page);
    std::vector<std::string> names;
    for (const auto& file : page->files) {
        names.push_back(file.name);
    }
    // Only the two regular files are listed, in byte order ('<' before 'P'); SUB and LINK.TXT are
    // left out.
    EXPECT_EQ(names, (std::vector<std::string>{"<img src=x onerror=alert(1)>", "PROG.BAS"}));
    EXPECT_EQ(page->files.back().size, 8u);
    EXPECT_EQ(page->total, 2u);
    EXPECT_FALSE(page->more);
    // A directory that does not exist gives no page at all, not an empty one.
    EXPECT_FALSE(list_unit_page((root.path() / "missing").string(), start, "", 100));

    EXPECT_EQ(read_whole(open_unit_file(directory, start, "PROG.BAS")), "10 PRINT");
    // Each of these is refused: parent and self names, the empty name, a directory, a link, a case
    // variant, a path with a separator, a missing file, a name with an embedded NUL (9 bytes) and
    // a backslash path.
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
    // open_spool takes a full path, and a directory still gives no file.
    EXPECT_FALSE(open_spool(unit.string() + "/SUB"));
}

// Pages by name: every file once, in byte order, "more" only when files follow the page.
TEST(UnitFiles, AListingPagesByNameAndCountsEveryFile) {
    TempDirectory root;
    const auto unit = root.path() / "b";
    std::filesystem::create_directory(unit);
    std::vector<std::string> expected;
    for (int i = 0; i < 25; ++i) {
        // Because 7 and 25 share no factor, (i * 7) % 25 visits 0..24 once each, so the 25 names
        // F100.DAT..F124.DAT are distinct and written out of order.
        const std::string name = "F" + std::to_string(100 + (i * 7) % 25) + ".DAT";
        write_text(unit / name, "x");
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    const std::string directory = unit.string() + "/";
    // Sizes 5 and 25 divide 25 evenly, 7 leaves a short last page, and 30 takes everything in one
    // page.
    for (const std::size_t page_size : {5u, 7u, 25u, 30u}) {
        std::vector<std::string> seen;
        std::string after;
        for (;;) {
            const auto page = list_unit_page(directory, root.path().string(), after, page_size);
            ASSERT_TRUE(page);
            EXPECT_EQ(page->total, 25u);
            for (const auto& file : page->files) {
                seen.push_back(file.name);
            }
            ASSERT_LE(page->files.size(), page_size);
            if (!page->more) {
                break;
            }
            // A page that says more but holds nothing would make the loop spin forever.
            ASSERT_FALSE(page->files.empty());
            // The next page starts strictly after the last name shown.
            after = page->files.back().name;
        }
        EXPECT_EQ(seen, expected) << page_size;
    }
}

TEST(UnitFiles, NamesAreShownAsTextAndKeyedByTheirBytes) {
    // Valid UTF-8 is shown unchanged.
    EXPECT_EQ(shown_name("CAF\xc3\xa9.TXT"), "CAF\xc3\xa9.TXT");
    // A lone byte at or above 0x80 that is not valid UTF-8 comes out as a two-byte sequence.
    EXPECT_EQ(shown_name("NON\xe9.TXT"), "NON\xc3\xa9.TXT");
    // A control byte is shown as escape text.
    EXPECT_EQ(shown_name("A\x01"
                         "B"),
              "A\\x01B");
    // The key percent-encodes bytes in upper-case hex by their value: 0xE9 becomes %E9 and the
    // space becomes %20.
    EXPECT_EQ(name_key("NON\xe9 1.TXT"), "NON%E9%201.TXT");
    EXPECT_EQ(name_key("a-b_c~d.E"), "a-b_c~d.E");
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
    // The ordinary unit is accepted first, so the refusals that follow come from the start
    // directory alone.
    ASSERT_TRUE(list_unit_page(directory, start, "", 100));
    EXPECT_FALSE(list_unit_page(start + "/", start, "", 100));
    EXPECT_FALSE(open_unit_file(start + "/", start, "p01.nr3"));
    std::filesystem::remove(unit);
    std::error_code error;
    // The relative target "." makes b resolve to root, the start directory, under the same path
    // string that was accepted above.
    std::filesystem::create_directory_symlink(".", unit, error);
    if (error) {
        GTEST_SKIP() << "no symbolic link here: " << error.message();
    }
    // The same directory string is now refused because it resolves to the start directory.
    EXPECT_FALSE(list_unit_page(directory, start, "", 100));
    EXPECT_FALSE(open_unit_file(directory, start, "p01.nr3"));
}

TEST(UnitFiles, SpoolTailKeepsTheLastBytes) {
    TempDirectory root;
    write_text(root.path() / "quorvelprinter.txt", "0123456789");
    const auto path = (root.path() / "quorvelprinter.txt").string();
    // From 10 bytes with a limit of 4: bytes "6789", cut because bytes were dropped, and size the
    // whole length 10.
    const SpoolTail tail = read_spool_tail(path, 4);
    EXPECT_EQ(tail.bytes, "6789");
    EXPECT_TRUE(tail.cut);
    EXPECT_EQ(tail.size, 10u);
    // A limit equal to the size keeps everything, so nothing is cut.
    EXPECT_FALSE(read_spool_tail(path, 10).cut);
    // A missing file gives empty bytes rather than a failure.
    EXPECT_EQ(read_spool_tail((root.path() / "none").string(), 4).bytes, "");
}

}  // namespace
}  // namespace quorvel::web
