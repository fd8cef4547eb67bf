#include "host/directory_lock.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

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
