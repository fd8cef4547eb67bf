#include "host/directory_lock.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <optional>

#include "host/host_file.hpp"
#include "host/host_path.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

// One holder per directory, whatever text names it; released with its holder. (Within one
// process, as here: a second server is another process, see the end-to-end tests.)
TEST(DirectoryLock, OneHolderPerDirectoryWhateverThePathThatNamesIt) {
    TempDirectory dir;
    fs::create_directory(dir / "sub");
    std::optional<DirectoryLock> first(DirectoryLock::acquire(path_text(dir.path())));
    ASSERT_TRUE(first->held());
    const DirectoryLock second = DirectoryLock::acquire(path_text(dir / "sub" / ".."));
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.refusal().held);
    EXPECT_TRUE(second.refusal().reason.starts_with("est déjà servi par "))
        << second.refusal().reason;
    first.reset();
    EXPECT_TRUE(DirectoryLock::acquire(path_text(dir.path())).held());
}

// The lock needs no file of its own: with quorvel.lock impossible to make (here a directory
// takes its name, as a start directory the server may not write would refuse it), one server
// still holds the directory and the next is refused.
TEST(DirectoryLock, HoldsWhereNoLockFileCanBeMade) {
    TempDirectory dir;
    fs::create_directory(dir / lock_file_name);
    const DirectoryLock first = DirectoryLock::acquire(path_text(dir.path()));
    EXPECT_TRUE(first.held()) << first.refusal().reason;
    const DirectoryLock second = DirectoryLock::acquire(path_text(dir.path()));
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.refusal().held);
}

long this_process() {
#ifdef _WIN32
    return static_cast<long>(::GetCurrentProcessId());
#else
    return static_cast<long>(::getpid());
#endif
}

#ifndef _WIN32
// In a child process: whether quorvel.lock's own lock is held (a record lock of another process
// is refused on it), and whether a server there is refused, naming holder.
bool held_for_another_process(const std::filesystem::path& lock_file, const std::string& directory,
                              long holder) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(lock_file.c_str(), O_RDWR);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        const bool file_held = fd >= 0 && ::fcntl(fd, F_SETLK, &whole) != 0;
        const DirectoryLock other = DirectoryLock::acquire(directory);
        ::_exit(file_held && !other.held() && other.refusal().holder == holder ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}
#endif

// A refused acquire in the holder's own process, and a read of quorvel.lock there (a download
// of it), leave the holder's lock as it was: a later server, in this process or another, is
// still refused and told who holds the directory.
TEST(DirectoryLock, TheHolderKeepsItsLockWhateverItsProcessOpens) {
    TempDirectory dir;
    const std::string directory = path_text(dir.path());
    const DirectoryLock first = DirectoryLock::acquire(directory);
    ASSERT_TRUE(first.held()) << first.refusal().reason;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DirectoryLock again = DirectoryLock::acquire(directory);
        EXPECT_FALSE(again.held());
        EXPECT_EQ(again.refusal().holder, this_process());
    }
    auto read = HostFile::open(path_text(dir / lock_file_name), HostFile::Mode::read);
    ASSERT_TRUE(read);
    read->close();
    EXPECT_EQ(DirectoryLock::acquire(directory).refusal().holder, this_process());
#ifndef _WIN32
    EXPECT_TRUE(held_for_another_process(dir / lock_file_name, directory, this_process()));
#endif
}

TEST(DirectoryLock, WhatCannotBeLockedIsRefusedWithItsReason) {
    TempDirectory dir;
    const std::string missing = path_text(dir / "nosuch");
    const DirectoryLock lock = DirectoryLock::acquire(missing);
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.refusal().held);
    EXPECT_TRUE(lock.refusal().reason.starts_with("ne peut pas être verrouillé ("))
        << lock.refusal().reason;
}

}  // namespace
}  // namespace quorvel::test
