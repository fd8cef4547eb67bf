#include "disk/open_disk_file.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/temp_directory.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

// B:PLAIN.TXT swapped, again and again, between a plain file and a link to a file outside the
// units (one rename each time, as anyone who may write in B: can do) while the server opens it
// for writing and writes. Whatever the moment of the swap, between the look at the name and the
// open, the file outside keeps its bytes: the open never follows the link.
TEST(OpenDiskFile, AnEntrySwappedForALinkAfterTheLookIsNeverFollowed) {
    TempStartDirectory dir;
    const fs::path work = dir.work_dir();
    const fs::path outside = dir.path() / "passwd";
    const Bytes kept{'r', 'o', 'o', 't'};
    write_file(outside, kept);
    std::error_code error;
    fs::create_symlink(outside, work / "link.tmp", error);
    if (error) {
        GTEST_SKIP() << "no symbolic link here: " << error.message();
    }
    write_file(work / "PLAIN.TXT", Bytes{'p'});

    FileDescriptor file;
    file.unit_letter = 'B';
    file.directory = dir.config().work_directory;
    file.name = "PLAIN";
    file.extension = "TXT";

    // A plain file opens, and so does a link that leads inside B:.
    std::vector<FailedOpen> failed;
    EXPECT_TRUE(open_existing_disk_file(file, HostFile::Mode::read_write, failed));
    write_file(work / "REAL.TXT", Bytes{'r'});
    fs::create_symlink("REAL.TXT", work / "INSIDE.TXT");
    FileDescriptor inside = file;
    inside.name = "INSIDE";
    auto through = open_existing_disk_file(inside, HostFile::Mode::read_write, failed);
    ASSERT_TRUE(through);
    ASSERT_TRUE(through->write_at(0, Bytes{'R'}));
    EXPECT_EQ(read_file(work / "REAL.TXT"), Bytes{'R'});
    EXPECT_TRUE(fs::is_symlink(work / "INSIDE.TXT"));

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string plain = (work / "PLAIN.TXT").string();
        const std::string link = (work / "link.tmp").string();
        const std::string held = (work / "plain.tmp").string();
        std::error_code ignored;
        while (!stop) {
            // The plain file out of the way, the link in its place; then back.
            fs::rename(plain, held, ignored);
            fs::rename(link, plain, ignored);
            std::this_thread::yield();
            fs::rename(plain, link, ignored);
            fs::rename(held, plain, ignored);
            std::this_thread::yield();
        }
    });
    // ouvfe then ecrfi, and crefi (which writes its header over an existing file).
    int opened = 0;
    std::vector<FailedWrite> failed_writes;
    for (int attempt = 0; attempt < 20000; ++attempt) {
        if (auto host = open_existing_disk_file(file, HostFile::Mode::read_write, failed)) {
            ++opened;
            host->write_at(0, Bytes{'X'});
        }
        if (create_disk_file(file, Bytes{'H'}, failed, failed_writes)) {
            ++opened;
        }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(read_file(outside), kept);
    EXPECT_GT(opened, 0);  // the plain file itself was served between the swaps
}

}  // namespace
}  // namespace quorvel::test
