#include "host/directory_lock.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "host/win32_path.hpp"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "host/error_text.hpp"
#include "host/held_directory.hpp"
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

// A start directory of 300 characters and more (Windows limits a plain path to 260): its
// identity is found, its quorvel.lock made and locked, a second server refused by its number.
TEST(DirectoryLock, ADirectoryOfAnyLength) {
    TempDirectory root;
    std::string directory = path_text(root.path());
    for (const char c : {'d', 'e', 'f'}) {
        directory += path_text(fs::path("/").make_preferred()) + std::string(100, c);
#ifdef _WIN32
        ASSERT_TRUE(::CreateDirectoryW(win32_path(directory).c_str(), nullptr));
#else
        ASSERT_TRUE(fs::create_directory(directory));
#endif
    }
    ASSERT_GE(directory.size(), 300u);
    EXPECT_TRUE(identity_of_directory(directory));
    EXPECT_TRUE(HeldDirectory::open(directory));
    const DirectoryLock first = DirectoryLock::acquire(directory);
    ASSERT_TRUE(first.held()) << first.refusal().reason;
    EXPECT_TRUE(
        HostFile::open(directory + path_text(fs::path("/").make_preferred()) + lock_file_name,
                       HostFile::Mode::read));
    EXPECT_EQ(DirectoryLock::acquire(directory).refusal().holder, this_process());
}

// A host failure is told in the system's own words, on one line, without the full stop Windows
// adds; an error the system has no words for, by its number.
TEST(DirectoryLock, HostErrorsInTheSystemsWords) {
#ifdef _WIN32
    const unsigned long denied = ERROR_ACCESS_DENIED;
#else
    const unsigned long denied = EACCES;
#endif
    const std::string words = host_error_text(denied);
    EXPECT_FALSE(words.empty());
    EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos) << words;
    EXPECT_NE(words.back(), '.') << words;
    EXPECT_EQ(words.find(std::to_string(denied)), std::string::npos) << words;
#ifdef _WIN32
    EXPECT_EQ(host_error_text(0x2FFFFFFF), "erreur " + std::to_string(0x2FFFFFFF));
#endif
}

TEST(DirectoryLock, WhatCannotBeLockedIsRefusedWithItsReason) {
    TempDirectory dir;
    const std::string missing = path_text(dir / "nosuch");
    const DirectoryLock lock = DirectoryLock::acquire(missing);
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.refusal().held);
    // In the system's words for a missing entry, not by a number.
#ifdef _WIN32
    const std::vector<unsigned long> missing_errors = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND};
#else
    const std::vector<unsigned long> missing_errors = {ENOENT};
#endif
    bool told = false;
    for (const unsigned long error : missing_errors) {
        told = told || lock.refusal().reason ==
                           "ne peut pas être verrouillé (" + host_error_text(error) + ")";
    }
    EXPECT_TRUE(told) << lock.refusal().reason;
}

}  // namespace
}  // namespace quorvel::test
