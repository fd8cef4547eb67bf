#include "host/host_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/directory_listing.hpp"
#include "host/file_status.hpp"
#include "host/host_file.hpp"
#include "host/name_lookup.hpp"
#include "support/temp_directory.hpp"

#ifdef _WIN32
#include <windows.h>

#include "host/win32_path.hpp"
#endif

namespace quorvel::test {
namespace {

// Well-formed UTF-8 goes to the host and back unchanged everywhere. Other bytes (a station's
// 8-bit names) never throw: POSIX keeps them as they are, Windows takes each for its
// Windows-1252 character, the set stations write in.
TEST(HostPath, AnyBytesBecomeAPathAndComeBack) {
    struct Case {
        std::string text;
        std::string on_posix;
        std::string on_windows;
    };
    const std::vector<Case> cases = {
        {"Élèves", "Élèves", "Élèves"},
        {"Ωmega/b", "Ωmega/b", "Ωmega/b"},
        {"\xf0\x9f\x93\x80.DAT", "\xf0\x9f\x93\x80.DAT", "\xf0\x9f\x93\x80.DAT"},  // beyond 16 bits
        {"\xc9T\xc9.BAS", "\xc9T\xc9.BAS", "ÉTÉ.BAS"},              // Latin-1, not UTF-8
        {"A\x80", "A\x80", "A\xe2\x82\xac"},                        // a lone continuation byte: €
        {"\xc3", "\xc3", "Ã"},                                      // a sequence cut short
        {"\xc0\xaf", "\xc0\xaf", "À¯"},                             // an overlong form of '/'
        {"\xed\xa0\x80", "\xed\xa0\x80", "í\xc2\xa0\xe2\x82\xac"},  // a surrogate
        {"", "", ""},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        const std::string& expected = c.on_windows;
#else
        const std::string& expected = c.on_posix;
#endif
        EXPECT_EQ(path_text(host_path(c.text)), expected) << c.text;
    }
}

// A directory as the host makes it, whatever the length of its path.
bool make_directory(const std::string& path) {
#ifdef _WIN32
    return ::CreateDirectoryW(win32_path(path).c_str(), nullptr) != 0;
#else
    return std::filesystem::create_directory(host_path(path));
#endif
}

// A unit directory of 300 characters and more: listed, and its files created, found, opened,
// measured and deleted, as any other (Windows limits a plain path to 260 characters).
// A host path never carries a NUL byte: "FILE" NUL "x" names no file at all, never FILE (the
// host would end the path at the NUL). Every call fails as on a missing file; nothing is made.
TEST(HostPath, ATextHoldingANulNamesNoFile) {
    TempDirectory dir;
    const std::string file = (dir.path() / "notes.txt").string();
    write_text(dir.path() / "notes.txt", "notes");
    const std::string with_nul = file + std::string(1, '\0') + "x";
    const std::string missing = (dir.path() / "made").string() + std::string(1, '\0') + "x";
    EXPECT_TRUE(host_path(with_nul).empty());
    for (const std::string& path : {with_nul, missing}) {
        for (const auto mode :
             {HostFile::Mode::read, HostFile::Mode::read_write, HostFile::Mode::create,
              HostFile::Mode::append, HostFile::Mode::create_new}) {
            OpenFailure failure;
            EXPECT_FALSE(HostFile::open(path, mode, HostFile::Links::follow, failure));
            EXPECT_EQ(failure.reason, OpenFailure::Reason::missing);
        }
        EXPECT_FALSE(file_status(path));
        EXPECT_FALSE(host_entry_exists(path));
        EXPECT_FALSE(remove_host_file(path));
        EXPECT_FALSE(list_directory(path + "/"));
    }
    EXPECT_TRUE(host_entry_exists(file));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "made"));
}

TEST(HostPath, AUnitDirectoryOfAnyLength) {
    TempDirectory root;
    std::string directory = path_text(root.path());
    for (const char c : {'d', 'e', 'f'}) {
        directory += path_separator + std::string(100, c);
        ASSERT_TRUE(make_directory(directory));
    }
    directory += path_separator;
    ASSERT_GE(directory.size(), 300u);
    write_file(root.path() / "OUTSIDE.TXT", Bytes{1});  // what another listing would show

    const auto empty = list_directory(directory);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->names().empty());

    const Bytes bytes = {7, 8, 9};
    auto created = HostFile::open(directory + "FILE.DAT", HostFile::Mode::create_new);
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->write_at(0, bytes));
    created->close();

    EXPECT_EQ(read_directory_names(directory), (std::vector<std::string>{"FILE.DAT"}));
    const auto found = find_host_file(directory, "file.dat");
    ASSERT_TRUE(found);
    auto opened = HostFile::open(*found, HostFile::Mode::read_write);
    ASSERT_TRUE(opened);
    Bytes read(3);
    EXPECT_EQ(opened->read_at(0, read), 3u);
    EXPECT_EQ(read, bytes);
    opened->close();
    EXPECT_EQ(file_status(*found).value_or(FileStatus{}).size, bytes.size());

    EXPECT_TRUE(remove_host_file(*found));
    EXPECT_EQ(read_directory_names(directory), std::vector<std::string>{});
    EXPECT_FALSE(HostFile::open(*found, HostFile::Mode::read));
}

}  // namespace
}  // namespace quorvel::test
