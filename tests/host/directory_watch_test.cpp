#include "host/directory_watch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_directory.hpp"

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quorvel::test {
namespace {

TEST(DirectoryWatch, MailboxNamesInAnyCase) {
    struct Case {
        const char* name;
        int station;
    };
    const std::vector<Case> cases = {
        {"p01.nr3", 1}, {"p31.nr3", 31}, {"P07.NR3", 7},     {"p12.Nr3", 12},
        {"p00.nr3", 0}, {"p32.nr3", 0},  {"p1.nr3", 0},      {"p001.nr3", 0},
        {"p0a.nr3", 0}, {"q01.nr3", 0},  {"p01.nr4", 0},     {"p01.nr3~", 0},
        {"p01-nr3", 0}, {"", 0},         {"quorvel.ini", 0}, {"p-1.nr3", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mailbox_station(c.name), c.station) << c.name;
    }
}

#ifdef __linux__

std::vector<int> take(DirectoryWatch& watch, DirectoryWatch::Status expected) {
    std::vector<int> stations;
    EXPECT_EQ(watch.take_changes([&](int station) { stations.push_back(station); }), expected);
    return stations;
}

TEST(DirectoryWatch, ReportsWritesCreationsAndMovesOfMailboxesOnly) {
    TempStartDirectory dir;
    write_file(dir.mailbox(3), Bytes(128, 0));
    auto watch = watch_directory(dir.path().string() + "/");
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(take(*watch, DirectoryWatch::Status::ok).empty());

    // Looking at a mailbox read-only is no change.
    {
        std::ifstream look(dir.mailbox(3), std::ios::binary);
        char byte = 0;
        look.read(&byte, 1);
    }
    write_file(dir.path() / "notes.txt", Bytes{1});
    write_file(dir.path() / "p32.nr3", Bytes{1});
    EXPECT_TRUE(take(*watch, DirectoryWatch::Status::ok).empty());

    write_file(dir.mailbox(9), Bytes{24, 0, 8, 0});          // created and written
    write_file(dir.path() / "P05.NR3", Bytes{24, 0, 8, 0});  // any case
    write_file(dir.path() / "incoming", Bytes{24, 0, 8, 0});
    std::filesystem::rename(dir.path() / "incoming", dir.mailbox(17));  // moved into place
    const int fd = ::open(dir.mailbox(3).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const std::uint8_t length = 24;
    ASSERT_EQ(::pwrite(fd, &length, 1, 0), 1);  // written in place, still open
    const auto stations = take(*watch, DirectoryWatch::Status::ok);
    ::close(fd);
    ASSERT_FALSE(stations.empty());
    EXPECT_EQ(stations.front(), 9);
    EXPECT_EQ(stations.back(), 3);
    for (int station : {5, 17}) {
        EXPECT_NE(std::find(stations.begin(), stations.end(), station), stations.end()) << station;
    }
    EXPECT_EQ(take(*watch, DirectoryWatch::Status::ok), std::vector<int>{3});  // the close
}

TEST(DirectoryWatch, FullQueueIsReportedAsOverflow) {
    TempStartDirectory dir;
    auto watch = watch_directory(dir.path().string());
    ASSERT_NE(watch, nullptr);
    // Alternate two files so that no change merges with the one before it.
    const int fds[2] = {::open(dir.mailbox(1).c_str(), O_RDWR | O_CREAT, 0644),
                        ::open(dir.mailbox(2).c_str(), O_RDWR | O_CREAT, 0644)};
    int queue_limit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue_limit;
    const std::uint8_t byte = 1;
    for (int i = 0; i <= queue_limit + 2; ++i) {
        ASSERT_EQ(::pwrite(fds[i % 2], &byte, 1, 0), 1);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    take(*watch, DirectoryWatch::Status::overflowed);
}

TEST(DirectoryWatch, RemovedDirectoryFailsTheWatch) {
    TempStartDirectory dir;
    const auto watched = dir.path() / "start";
    std::filesystem::create_directory(watched);
    auto watch = watch_directory(watched.string());
    ASSERT_NE(watch, nullptr);
    std::filesystem::remove(watched);
    take(*watch, DirectoryWatch::Status::failed);
    take(*watch, DirectoryWatch::Status::failed);  // for good
}

TEST(DirectoryWatch, MissingDirectoryHasNoWatch) {
    TempStartDirectory dir;
    EXPECT_EQ(watch_directory((dir.path() / "missing").string()), nullptr);
    EXPECT_EQ(watch_directory(dir.mailbox(1).string() + "x"), nullptr);
}

#endif

}  // namespace
}  // namespace quorvel::test
