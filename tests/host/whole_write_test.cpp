// Writes whole or not at all: a write or an append the host refuses part-way leaves the file's
// length as it was, and says why. Here the process's file-size limit refuses it (no privilege
// needed); a full disk does the same (tests/server/full_disk_test.cpp).
#include "host/whole_write.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/file_size_limit.hpp"
#include "support/temp_directory.hpp"

#ifndef _WIN32
namespace quorvel::test {
namespace {

TEST(WholeWrite, ARefusedWriteLeavesTheLengthAsItWas) {
    using Write = std::function<bool(HostFile&, std::span<const std::uint8_t>)>;
    struct Case {
        const char* name;
        HostFile::Mode mode;
        Write write;
    };
    const std::vector<Case> cases = {
        {"at the end", HostFile::Mode::read_write,
         [](HostFile& f, std::span<const std::uint8_t> d) { return write_whole(f, 100, d); }},
        {"past the end", HostFile::Mode::read_write,
         [](HostFile& f, std::span<const std::uint8_t> d) { return write_whole(f, 120, d); }},
        {"over the end", HostFile::Mode::read_write,
         [](HostFile& f, std::span<const std::uint8_t> d) { return write_whole(f, 60, d); }},
        {"appended", HostFile::Mode::append,
         [](HostFile& f, std::span<const std::uint8_t> d) { return append_whole(f, d); }},
    };
    const Bytes former(100, 'o');
    const Bytes data(100, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        const auto path = dir / "file";
        write_file(path, former);
        auto file = HostFile::open(path.string(), c.mode);
        ASSERT_TRUE(file);
        {
            const ScopedFileSizeLimit limit(150);
            EXPECT_FALSE(c.write(*file, data));
        }
        EXPECT_EQ(file->write_failure().reason, WriteFailure::Reason::too_large);
        EXPECT_EQ(file->write_failure().system_text(), "File too large");
        EXPECT_EQ(std::filesystem::file_size(path), former.size());
        EXPECT_TRUE(c.write(*file, data));  // with room, the same write goes through whole
        EXPECT_GT(std::filesystem::file_size(path), former.size());
    }
}

}  // namespace
}  // namespace quorvel::test
#endif
