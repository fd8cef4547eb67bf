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

// What the process has open, for a failure's message.
std::string descriptor_listing(long pid) {
    std::string listing;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        listing += entry.path().filename().string() + " -> " +
                   std::filesystem::read_symlink(entry.path(), unreadable).string() + "\n";
    }
    return listing;
}

TEST(ServerProcessDescriptors, FilesAndDirectoriesCountPipesAndSocketsDoNot) {
    TempDirectory dir;
    // A stand-in server: says "one", then on a line of stdin opens two files, a directory,
    // three pipes and a socket (a web console's client) and says "two". Its descriptors are
    // numbered high: a test runner may hand it low ones of its own (ctest leaves its log open as
    // 3).
    const auto program = dir.path() / "stand-in";
    std::ofstream(program) << "#!/bin/bash\n"
                              "echo one\n"
                              "read -r line\n"
                              "exec 20<\"$0\" 21<\"$0\" 22<.\n"
                              "exec 23< <(exec sleep 10 2>/dev/null </dev/null) 24>&23\n"
                              "exec 25<>/dev/udp/127.0.0.1/9\n"
                              "echo two\n"
                              "read -r line\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    client::ServerProcess process(program, dir.path());
    ASSERT_TRUE(process.wait_for_log_line("one"));
    const long before = process.open_descriptors();
    ASSERT_GT(before, 0);
    const std::string listing_before = descriptor_listing(process.pid());
    process.command("go");
    ASSERT_TRUE(process.wait_for_log_line("two"));
    EXPECT_EQ(process.open_descriptors() - before, 3) << "before:\n"
                                                      << listing_before << "after:\n"
                                                      << descriptor_listing(process.pid());
}

}  // namespace
}  // namespace quorvel::test
#endif
