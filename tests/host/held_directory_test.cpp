/*
 * Checks HeldDirectory, which is opened on a directory path and later asked what became of that
 * directory, and identity_of_directory, which names a directory apart from the path text that
 * reaches it. Each FateCase changes the held directory with filesystem calls and gives the Fate
 * expected, and fate() and looks_in_place() must agree on it. A rename followed by a new directory
 * under the old name still counts as moved, so the check follows the opened directory and not its
 * name.
 */
#include "host/held_directory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "host/host_path.hpp"
#include "support/case_name.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

struct FateCase {
    const char* name;
    // Receives the held path and a sibling path that does not yet exist, for cases that rename the
    // directory there.
    std::function<void(const fs::path& held, const fs::path& elsewhere)> change;
    HeldDirectory::Fate fate;
};

class HeldDirectoryFate : public ::testing::TestWithParam<FateCase> {};

// What becomes of a held directory, seen through its path.
TEST_P(HeldDirectoryFate, TellsInPlaceMovedAndRemoved) {
    const FateCase& c = GetParam();
    TempDirectory root;
    const fs::path held = root / "s3";
    fs::create_directory(held);
    // The directory is held from here, before the change, so fate() compares against the directory
    // as it was when opened.
    const auto directory = HeldDirectory::open(path_text(held));
    ASSERT_TRUE(directory);
    c.change(held, root / "s3moved");
    if (c.fate == HeldDirectory::Fate::removed && fs::exists(held)) {
        // A host that defers the removal while a handle is open (Wine) keeps the directory: it
        // is still the held one.
        EXPECT_EQ(directory->fate(), HeldDirectory::Fate::in_place);
        EXPECT_TRUE(directory->looks_in_place());
        return;
    }
    EXPECT_EQ(directory->fate(), c.fate);
    // The look taken before every request agrees.
    EXPECT_EQ(directory->looks_in_place(), c.fate == HeldDirectory::Fate::in_place);
}

INSTANTIATE_TEST_SUITE_P(
    HeldDirectory, HeldDirectoryFate,
    ::testing::Values(FateCase{"untouched", [](const fs::path&, const fs::path&) {},
                               HeldDirectory::Fate::in_place},
                      FateCase{"renamed",
                               [](const fs::path& held, const fs::path& elsewhere) {
                                   fs::rename(held, elsewhere);
                               },
                               HeldDirectory::Fate::moved},
                      FateCase{"renamed, another made in its place",
                               [](const fs::path& held, const fs::path& elsewhere) {
                                   fs::rename(held, elsewhere);
                                   // The new directory under the old name is a different
                                   // directory, so the fate stays moved.
                                   fs::create_directory(held);
                               },
                               HeldDirectory::Fate::moved},
                      FateCase{"removed",
                               [](const fs::path& held, const fs::path&) { fs::remove_all(held); },
                               HeldDirectory::Fate::removed}),
    NamedCase());

TEST(HeldDirectory, IdentityIsTheDirectoryNotItsName) {
    TempDirectory root;
    fs::create_directory(root / "a");
    fs::create_directory(root / "b");
    // A path through b/.. reaches a, so both give the same identity.
    EXPECT_EQ(identity_of_directory(path_text(root / "a")),
              identity_of_directory(path_text(root / "b" / ".." / "a")));
    EXPECT_NE(identity_of_directory(path_text(root / "a")),
              identity_of_directory(path_text(root / "b")));
    // A missing path and a plain file give no identity, and open fails on a missing path as well.
    EXPECT_FALSE(identity_of_directory(path_text(root / "nosuch")));
    write_file(root / "file", Bytes{1});
    EXPECT_FALSE(identity_of_directory(path_text(root / "file")));
    EXPECT_FALSE(HeldDirectory::open(path_text(root / "nosuch")));
}

}  // namespace
}  // namespace quorvel::test
