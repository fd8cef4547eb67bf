#include "host/directory_watch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "support/case_name.hpp"
#include "support/temp_directory.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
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

// Hosts with a watch of their own.
#if defined(__linux__) || defined(_WIN32)

std::vector<int> take(DirectoryWatch& watch, DirectoryWatch::Status expected) {
    std::vector<int> stations;
    EXPECT_EQ(watch.take_changes([&](int station) { stations.push_back(station); }), expected);
    return stations;
}

// A mailbox opened for writing in place, as a station keeps it while it writes its request.
class OpenMailbox {
  public:
    explicit OpenMailbox(const std::filesystem::path& path)
        : file_(path, std::ios::in | std::ios::out | std::ios::binary) {}
    bool write_first_byte(char byte) {
        file_.seekp(0);
        file_.write(&byte, 1);
        file_.flush();
        return file_.good();
    }

  private:
    std::fstream file_;
};

// The watch is ready (its descriptor readable, its event signalled) once changes wait.
bool handle_is_ready(WatchHandle handle) {
#ifdef _WIN32
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 2000) == WAIT_OBJECT_0;
#else
    pollfd ready{static_cast<int>(handle), POLLIN, 0};
    return ::poll(&ready, 1, 2000) == 1;
#endif
}

bool handle_is_idle(WatchHandle handle) {
#ifdef _WIN32
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0) == WAIT_TIMEOUT;
#else
    pollfd ready{static_cast<int>(handle), POLLIN, 0};
    return ::poll(&ready, 1, 0) == 0;
#endif
}

TEST(DirectoryWatch, ReportsWritesCreationsAndMovesOfMailboxesOnly) {
    TempStartDirectory dir;
    write_file(dir.mailbox(3), Bytes(128, 0));
    auto watch = watch_directory(dir.path().string() + "/");
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(take(*watch, DirectoryWatch::Status::ok).empty());
    EXPECT_TRUE(handle_is_idle(watch->handle()));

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
    std::vector<int> stations;
    {
        OpenMailbox mailbox(dir.mailbox(3));
        ASSERT_TRUE(mailbox.write_first_byte(24));  // written in place, still open
        ASSERT_TRUE(handle_is_ready(watch->handle()));
        stations = take(*watch, DirectoryWatch::Status::ok);
        EXPECT_TRUE(handle_is_idle(watch->handle()));
    }
    ASSERT_FALSE(stations.empty());
    EXPECT_EQ(stations.front(), 9);
    EXPECT_EQ(stations.back(), 3);
    for (int station : {5, 17}) {
        EXPECT_NE(std::find(stations.begin(), stations.end(), station), stations.end()) << station;
    }
    // Linux reports the close after writing; Windows reports writes alone.
    EXPECT_EQ(take(*watch, DirectoryWatch::Status::ok),
              on_host(std::vector<int>{3}, std::vector<int>{}));
}

// Mailboxes 1 and 2, their directory watched, each then held open for writing: two files to
// write in turn, so that no change merges with the one before it.
class TwoWatchedMailboxes : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(dir.mailbox(1), Bytes{0});
        write_file(dir.mailbox(2), Bytes{0});
        watch = watch_directory(dir.path().string());
        ASSERT_NE(watch, nullptr);
        mailboxes.emplace_back(dir.mailbox(1));
        mailboxes.emplace_back(dir.mailbox(2));
    }

    TempStartDirectory dir;
    std::unique_ptr<DirectoryWatch> watch;
    std::vector<OpenMailbox> mailboxes;
};

TEST_F(TwoWatchedMailboxes, FullQueueIsReportedAsOverflow) {
#ifdef _WIN32
    // More changes than the watch's buffer holds between two takes.
    const int queue_limit = 4096;
#else
    int queue_limit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue_limit;
#endif
    for (int i = 0; i <= queue_limit + 2; ++i) {
        ASSERT_TRUE(mailboxes[static_cast<std::size_t>(i % 2)].write_first_byte(1));
    }
    take(*watch, DirectoryWatch::Status::overflowed);
    // The watch goes on after an overflow.
    ASSERT_TRUE(mailboxes[0].write_first_byte(2));
    ASSERT_TRUE(handle_is_ready(watch->handle()));
    EXPECT_EQ(take(*watch, DirectoryWatch::Status::ok), std::vector<int>{1});
}

// A station that rewrites its mailbox without pause: each change reported brings another, as
// fast as the take goes. The take still ends, and leaves the later changes for the next one.
TEST_F(TwoWatchedMailboxes, ChangesMadeDuringATakeAreLeftForTheNext) {
    ASSERT_TRUE(mailboxes[0].write_first_byte(1));
    ASSERT_TRUE(handle_is_ready(watch->handle()));
    // A take that never ended would give up the storm here, with every change reported.
    constexpr int storm = 20000;
    int reported = 0;
    const auto status = watch->take_changes([&](int) {
        if (++reported < storm) {
            mailboxes[static_cast<std::size_t>(reported % 2)].write_first_byte(
                static_cast<char>(reported));
        }
    });
    EXPECT_EQ(status, DirectoryWatch::Status::ok);
    EXPECT_GE(reported, 1);
    EXPECT_LT(reported, 2000);
    ASSERT_TRUE(handle_is_ready(watch->handle()));
    EXPECT_FALSE(take(*watch, DirectoryWatch::Status::ok).empty());
}

struct LostDirectoryCase {
    const char* name;
    void (*change)(const std::filesystem::path& watched);
    bool on_windows;
};

class LostWatchedDirectory : public ::testing::TestWithParam<LostDirectoryCase> {};

TEST_P(LostWatchedDirectory, FailsTheWatch) {
    const LostDirectoryCase& c = GetParam();
#ifdef _WIN32
    if (!c.on_windows) {
        GTEST_SKIP() << "Windows keeps a removed directory while the watch holds it open";
    }
#endif
    TempStartDirectory dir;
    const auto watched = dir.path() / "start";
    std::filesystem::create_directory(watched);
    auto watch = watch_directory(watched.string());
    ASSERT_NE(watch, nullptr);
    c.change(watched);
    // Linux signals both; Windows finds a moved directory at the next take.
    take(*watch, DirectoryWatch::Status::failed);
    take(*watch, DirectoryWatch::Status::failed);  // for good
}

INSTANTIATE_TEST_SUITE_P(
    DirectoryWatch, LostWatchedDirectory,
    ::testing::Values(
        LostDirectoryCase{"moved",
                          [](const std::filesystem::path& watched) {
                              std::filesystem::rename(watched, watched.string() + "2");
                          },
                          true},
        // Windows keeps a removed directory while the watch holds it open (delete pending); Wine
        // then completes no read and shows the directory as ever: nothing to observe there.
        LostDirectoryCase{
            "removed",
            [](const std::filesystem::path& watched) { std::filesystem::remove(watched); }, false}),
    NamedCase());

TEST(DirectoryWatch, MissingDirectoryHasNoWatch) {
    TempStartDirectory dir;
    EXPECT_EQ(watch_directory((dir.path() / "missing").string()), nullptr);
    EXPECT_EQ(watch_directory(dir.mailbox(1).string() + "x"), nullptr);
    write_file(dir.mailbox(1), Bytes{0});
    EXPECT_EQ(watch_directory(dir.mailbox(1).string()), nullptr);  // a file, not a directory
}

#endif

}  // namespace
}  // namespace quorvel::test
