// One server per start directory, with two real servers: where quorvel.lock cannot be made (a
// directory the server's user may not write, a read-only bind mount), when the start directory
// is renamed and another made in its place, and when it is removed. Also the classroom case of
// a mailbox the server may read but not write.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "client/server_process.hpp"
#include "protocol/task_codes.hpp"
#include "support/disk_station.hpp"
#include "support/other_user.hpp"
#include "support/station_exchange.hpp"
#include "support/text_count.hpp"

namespace quorvel::test {
namespace {

using client::ServerProcess;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const Bytes sysinf_reply{7, 0, 3, 3, 0, 0, 3, 0};
const char* const network_ready = "Le nanoréseau est initialisé.";

Bytes ask(const fs::path& start, int station, std::chrono::milliseconds timeout = 5s) {
    const Bytes after = post_and_wait(start / mailbox_file_name(station),
                                      request(task::network_application, task::sysinf), timeout);
    return after.size() > 64 ? reply_of(after) : Bytes{};
}

void make_start_directory(const fs::path& start) {
    fs::create_directories(start / "a");
    fs::create_directories(start / "b");
    write_file(start / "a" / "NR3.DAT", nr3_dat({}));
}

// A directory that is not the start directory's: one server's move leaves it alone.
struct Workspace {
    TempDirectory root;
    fs::path start = root / "s3";
    Workspace() { make_start_directory(start); }
};

#ifndef _WIN32
// A script that starts the console in a mount namespace of its own, where the directory it is
// started in is a read-only bind mount.
fs::path console_on_read_only_mount(const TempDirectory& bin) {
    const fs::path script = bin / "console.sh";
    std::ofstream(script) << "#!/bin/sh\nexec unshare -m sh -c 'd=$(pwd -P) && mount --bind "
                             "\"$d\" \"$d\" && mount -o remount,bind,ro \"$d\" && cd \"$d\" && "
                             "exec \"$0\"' '"
                          << QUORVEL_CONSOLE_BINARY << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

fs::path console_as_nobody(const TempDirectory& bin) {
    return script_starting_as(bin.path(), nobody, QUORVEL_CONSOLE_BINARY, "console.sh");
}

// Mailboxes every user may write, in a start directory that only root may: the shared
// classroom set-up.
void open_mailboxes_to_all(const fs::path& start) {
    for (int station = 1; station <= 4; ++station) {
        const fs::path mailbox = start / mailbox_file_name(station);
        write_file(mailbox, Bytes(128, 0));
        fs::permissions(mailbox, fs::perms::owner_read | fs::perms::owner_write |
                                     fs::perms::group_read | fs::perms::group_write |
                                     fs::perms::others_read | fs::perms::others_write);
    }
}
#endif

// The second server in a directory where quorvel.lock cannot be made refuses with one line.
TEST(StartDirectoryLock, ASecondServerIsRefusedWhereNoLockFileCanBeMade) {
#ifdef _WIN32
    GTEST_SKIP() << "the lock's Windows form is tested in tests/host under Wine";
#else
    if (const auto reason = why_not_startable_as(nobody)) {
        GTEST_SKIP() << *reason;
    }
    Workspace work;
    open_mailboxes_to_all(work.start);
    TempDirectory bin;
    const fs::path console = console_as_nobody(bin);
    ServerProcess first(console, work.start);
    ASSERT_TRUE(first.wait_for_log_line(network_ready)) << first.stderr_text();
    EXPECT_FALSE(fs::exists(work.start / "quorvel.lock"));  // the directory refused it
    ServerProcess second(console, work.start);
    EXPECT_EQ(second.wait_for_exit(), 1);
    EXPECT_TRUE(second.wait_for_stderr("quorvel: le répertoire de départ " + work.start.string() +
                                       " est déjà servi par un autre processus\n"))
        << second.stderr_text();
    EXPECT_TRUE(second.log_lines().empty());
    EXPECT_EQ(ask(work.start, 2), sysinf_reply);
#endif
}

// The same on a read-only bind mount, where no server may write the start directory.
TEST(StartDirectoryLock, ASecondServerIsRefusedOnAReadOnlyMount) {
#ifdef _WIN32
    GTEST_SKIP() << "no bind mounts on Windows";
#else
    if (::geteuid() != 0 || std::system("unshare -m sh -c 'mount -t tmpfs none /mnt' "
                                        "2>/dev/null") != 0) {
        GTEST_SKIP() << "this machine allows no mount namespace (root and unshare -m needed)";
    }
    Workspace work;
    TempDirectory bin;
    const fs::path console = console_on_read_only_mount(bin);
    ServerProcess first(console, work.start);
    ASSERT_TRUE(first.wait_for_log_line(network_ready)) << first.stderr_text();
    ServerProcess second(console, work.start);
    EXPECT_EQ(second.wait_for_exit(), 1);
    EXPECT_TRUE(second.wait_for_stderr(" est déjà servi par un autre processus\n"))
        << second.stderr_text();
    EXPECT_FALSE(fs::exists(work.start / "quorvel.lock"));
#endif
}

// Renamed while it runs, with a new directory made under the old name: the server serves
// neither, says so once, and a second server serves the new one.
TEST(StartDirectoryLock, ARenamedStartDirectoryIsNoLongerServedNorItsReplacement) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the service loop's own test moves the directory under Wine";
#endif
    Workspace work;
    std::optional<ServerProcess> first(std::in_place, QUORVEL_CONSOLE_BINARY, work.start);
    ASSERT_TRUE(first->wait_for_log_line(network_ready));
    ASSERT_EQ(ask(work.start, 2), sysinf_reply);

    fs::rename(work.start, work.root / "s3moved");
    make_start_directory(work.start);
    EXPECT_TRUE(ask(work.start, 3, 2500ms).empty()) << "the replacement was served";
    EXPECT_TRUE(first->wait_for_stderr("le répertoire de départ " + work.start.string() +
                                       " a été déplacé ou renommé; plus aucune station n'est "
                                       "servie."))
        << first->stderr_text();
    EXPECT_TRUE(first->running());

    ServerProcess second(QUORVEL_CONSOLE_BINARY, work.start);
    ASSERT_TRUE(second.wait_for_log_line(network_ready)) << second.stderr_text();
    EXPECT_EQ(ask(work.start, 3), sysinf_reply);
    EXPECT_EQ(count_of(first->stderr_text(), "a été déplacé ou renommé"), 1u);
    // Nothing of this run reaches the new directory's quorvel.ini.
    first->command("q");
    EXPECT_EQ(first->wait_for_exit(), 0);
    EXPECT_FALSE(fs::exists(work.start / "quorvel.ini"));
    EXPECT_FALSE(fs::exists(work.root / "s3moved" / "quorvel.ini"));
}

// Removed outright: said once, and the server still ends when asked.
TEST(StartDirectoryLock, ARemovedStartDirectoryIsToldOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine defers removing a directory while the server holds a handle on it";
#endif
    Workspace work;
    ServerProcess server(QUORVEL_CONSOLE_BINARY, work.start);
    ASSERT_TRUE(server.wait_for_log_line(network_ready));
    fs::remove_all(work.start);
    EXPECT_TRUE(server.wait_for_stderr("le répertoire de départ " + work.start.string() +
                                       " a été supprimé; plus aucune station n'est servie."))
        << server.stderr_text();
    std::this_thread::sleep_for(2500ms);  // sweeps and ticks go on
    EXPECT_EQ(count_of(server.stderr_text(), "a été supprimé"), 1u);
    EXPECT_EQ(server.quit(5s), 0);
}

// A station of another user left a request in a mailbox the server may read but not write: the
// operator is told once for that mailbox, the request is left as it is, others are served.
TEST(StartDirectoryLock, AnUnwritableMailboxWithARequestIsToldOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "file modes of other users are a POSIX matter";
#else
    if (const auto reason = why_not_startable_as(nobody)) {
        GTEST_SKIP() << *reason;
    }
    Workspace work;
    open_mailboxes_to_all(work.start);
    const Bytes pending = request(task::network_application, task::sysinf);
    write_file(work.start / "p03.nr3", pending);
    fs::permissions(work.start / "p03.nr3", fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read);
    TempDirectory bin;
    ServerProcess server(console_as_nobody(bin), work.start);
    ASSERT_TRUE(server.wait_for_log_line(network_ready)) << server.stderr_text();
    const std::string told =
        "service: p03.nr3 porte une requête, mais le serveur ne peut pas y écrire";
    EXPECT_TRUE(server.wait_for_stderr(told)) << server.stderr_text();
    EXPECT_EQ(ask(work.start, 2), sysinf_reply);
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(count_of(server.stderr_text(), told), 1u) << server.stderr_text();
    EXPECT_EQ(read_file(work.start / "p03.nr3"), pending);
#endif
}

}  // namespace
}  // namespace quorvel::test
