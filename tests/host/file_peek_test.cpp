/*
 * Checks peek_file, which copies up to out.size() leading bytes of a file into out and returns how
 * many it got together with a busy flag. Only regular files are read: missing entries,
 * directories, symbolic links and FIFOs give size 0 without being busy, and a FIFO with no writer
 * must not stall the call. A file that another program holds reports busy with size 0 until it is
 * released, after which it reads normally.
 */
#include "host/file_peek.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "host/host_path.hpp"
#include "support/busy_file.hpp"
#include "support/temp_directory.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quorvel::test {
namespace {

TEST(FilePeek, ReadsTheFirstBytesOfRegularFilesOnlyAndNeverBlocks) {
    TempStartDirectory dir;
    write_file(dir.path() / "long", Bytes{24, 0, 9, 0x20, 7});
    write_file(dir.path() / "short", Bytes{24});
    // A start directory's name need not be ASCII.
    write_file(dir.path() / host_path("Élèves Ωmega"), Bytes{24, 0, 9});
    write_file(dir.path() / "empty", Bytes{});
    std::filesystem::create_directory(dir.path() / "directory");
#ifndef _WIN32
    std::filesystem::create_symlink(dir.path() / "long", dir.path() / "link");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0644), 0);  // no writer: open would wait
#endif
    struct Case {
        const char* name;
        std::size_t got;
        Bytes bytes;
    };
    // Each case expects as many bytes as the file has, up to the four out can take, so "long"
    // gives only its first four.
    const std::vector<Case> cases = {
        {"long", 4, {24, 0, 9, 0x20}},
        {"short", 1, {24}},
        {"Élèves Ωmega", 3, {24, 0, 9}},
        {"empty", 0, {}},
        {"missing", 0, {}},
        {"directory", 0, {}},
#ifndef _WIN32
        {"link", 0, {}},
        {"fifo", 0, {}},
#endif
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 4> out{};
        // The name goes through host_path just as it did when the file was written, so the
        // non-ASCII case reaches the same entry.
        const Peek peek = peek_file(path_text(dir.path() / host_path(c.name)), out);
        EXPECT_EQ(peek.size, c.got) << c.name;
        EXPECT_FALSE(peek.busy) << c.name;
        // Only the first got bytes are compared; the rest of out stays zero from its initialiser.
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.bytes.size())),
                  c.bytes)
            << c.name;
    }
}

TEST(FilePeek, AFileHeldByAnotherProgramIsBusyUntilReleased) {
    TempStartDirectory dir;
    write_file(dir.path() / "p02.nr3", Bytes{24, 0, 9});
    const std::string path = path_text(dir.path() / "p02.nr3");
    std::array<std::uint8_t, 2> out{};
    BusyFile busy(dir.path() / "p02.nr3");
    // Skipped rather than failed where BusyFile cannot hold the file.
    if (!busy.held()) {
        GTEST_SKIP() << "this host refuses to hold a file for another program";
    }
    const Peek held = peek_file(path, out);
    EXPECT_TRUE(held.busy);
    EXPECT_EQ(held.size, 0u);
    busy.release();
    // out holds two bytes, so only 24 and 0 of the three-byte file come back.
    const Peek released = peek_file(path, out);
    EXPECT_FALSE(released.busy);
    EXPECT_EQ(released.size, 2u);
    EXPECT_EQ(Bytes(out.begin(), out.end()), (Bytes{24, 0}));
}

}  // namespace
}  // namespace quorvel::test
