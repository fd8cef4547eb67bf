// The server-process driver's count of open descriptors, the one quorvel-soak compares before and
// after a run: files and directories count, pipes do not (Wine opens two for each thread it
// starts, at any time; a server opens none for a station).
#include "client/server_process.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_directory.hpp"

#ifndef _WIN32  // on Windows the driver counts the process's handles
namespace quorvel::test {
namespace {

// A stand-in server: opens what it is told, says so on stdout, then waits for stdin to close.
std::filesystem::path stand_in(const TempDirectory& dir, const std::string& name,
                               const std::string& opens) {
    const auto path = dir.path() / name;
    std::ofstream(path) << "#!/bin/bash\n" << opens << "\necho ready\nread -r line\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    return path;
}

long descriptors_when_ready(const std::filesystem::path& program,
                            const std::filesystem::path& start) {
    client::ServerProcess process(program, start);
    if (!process.wait_for_log_line("ready")) {
        return -1;
    }
    return process.open_descriptors();
}

TEST(ServerProcessDescriptors, FilesAndDirectoriesCountPipesDoNot) {
    TempDirectory dir;
    const long plain = descriptors_when_ready(stand_in(dir, "plain", ""), dir.path());
    ASSERT_GT(plain, 0);
    const long more = descriptors_when_ready(
        stand_in(dir, "more",
                 "exec 3<\"$0\" 4<\"$0\" 5<.\n"  // two files, a directory
                 "exec 6< <(exec sleep 10 2>/dev/null </dev/null) 8>&6\n"),  // pipes
        dir.path());
    EXPECT_EQ(more - plain, 3);
}

}  // namespace
}  // namespace quorvel::test
#endif
