// What every open of a host file guarantees: no wait on a FIFO, only regular files, and no
// symbolic link followed where links are refused.
#include "host/host_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_directory.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using Mode = HostFile::Mode;
using Links = HostFile::Links;

// A FIFO nobody opens from the other side: an open that waited for a peer would never return.
TEST(HostFile, AnythingButARegularFileIsRefusedWithoutWaiting) {
    TempStartDirectory dir;
    const auto fifo = dir.path() / "NR3.DAT";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const auto directory = dir.path() / "sub";
    fs::create_directory(directory);
    for (const auto& path : {fifo, directory}) {
        for (const Mode mode : {Mode::read, Mode::read_write, Mode::create, Mode::append}) {
            SCOPED_TRACE(path.string() + " mode " + std::to_string(static_cast<int>(mode)));
            EXPECT_FALSE(HostFile::open(path.string(), mode).has_value());
        }
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(HostFile, RefusedLinksAreNeverFollowedDanglingOrNot) {
    TempStartDirectory dir;
    const auto outside = dir.path() / "outside.txt";
    write_text(outside, "kept");
    const auto to_file = dir.path() / "p01.nr3";
    const auto dangling = dir.path() / "quorvelprinter.txt";
    const auto created_by_link = dir.path() / "made-through-link";
    fs::create_symlink(outside, to_file);
    fs::create_symlink(created_by_link, dangling);

    struct Case {
        fs::path path;
        Mode mode;
    };
    const std::vector<Case> cases = {{to_file, Mode::read_write},
                                     {to_file, Mode::append},
                                     {to_file, Mode::create},
                                     {dangling, Mode::append},
                                     {dangling, Mode::create}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto file = HostFile::open(c.path.string(), c.mode, Links::refuse);
        EXPECT_FALSE(file.has_value());
    }
    const Bytes kept = read_file(outside);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "kept");
    EXPECT_FALSE(fs::exists(created_by_link));

    // Followed where links are allowed, to an existing regular file only.
    EXPECT_TRUE(HostFile::open(to_file.string(), Mode::read).has_value());
    EXPECT_FALSE(HostFile::open(dangling.string(), Mode::read_write).has_value());
}

TEST(HostFile, CreateNewRefusesEveryExistingName) {
    TempStartDirectory dir;
    const auto file = dir.path() / "NEW.DAT";
    const auto dangling = dir.path() / "LINK.DAT";
    fs::create_symlink(dir.path() / "target", dangling);
    EXPECT_TRUE(HostFile::open(file.string(), Mode::create_new).has_value());
    EXPECT_FALSE(HostFile::open(file.string(), Mode::create_new).has_value());
    EXPECT_FALSE(HostFile::open(dangling.string(), Mode::create_new).has_value());
    EXPECT_FALSE(fs::exists(dir.path() / "target"));
}

}  // namespace
}  // namespace quorvel::test
