// Start-up in the process's current directory: quorvel.ini is read only by the server that holds
// the start directory's lock.
#include "server/server_runtime.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "host/directory_lock.hpp"
#include "host/host_path.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

// Another server still holds the directory (it is closing and has not yet saved the operator's
// choice): the one that starts now is refused without reading the quorvel.ini that is about to
// be replaced; once the lock is free, the next start reads the file as it is then.
TEST(ServerRuntime, ReadsQuorvelIniOnlyUnderTheLock) {
    TempStartDirectory dir;
    fs::create_directory(dir.path() / "old");
    fs::create_directory(dir.path() / "chosen");
    const ScopedCurrentPath here(dir.path());
    const std::string start = path_text(fs::current_path());
    const auto ini_naming = [&](const char* work) {
        write_text(dir.path() / "quorvel.ini", directory_text(dir.system_dir()) + ini_line_end +
                                                   directory_text(fs::current_path() / work) +
                                                   ini_line_end);
    };
    ini_naming("old");
    std::optional<DirectoryLock> closing(DirectoryLock::acquire(start));
    ASSERT_TRUE(closing->held());
    {
        const ServerRuntime refused;
        ASSERT_TRUE(refused.refusal());
        EXPECT_EQ(refused.config().work_directory, default_config(start).work_directory);
    }
    ini_naming("chosen");  // what the closing server saved
    closing.reset();
    const ServerRuntime next;
    ASSERT_FALSE(next.refusal()) << next.refusal()->text;
    EXPECT_EQ(next.config().work_directory, directory_text(fs::current_path() / "chosen"));
}

}  // namespace
}  // namespace quorvel::test
