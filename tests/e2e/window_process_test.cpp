// The real quorvel window program, on the offscreen platform: ended by a signal it closes like
// its close box, and it shares its start directory with no other server.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "client/server_process.hpp"
#include "protocol/task_codes.hpp"
#include "support/disk_station.hpp"
#include "support/station_exchange.hpp"

namespace quorvel::test {
namespace {

using client::ServerProcess;

#ifdef QUORVEL_WINDOW_BINARY

using namespace std::chrono_literals;

client::ServerOptions offscreen() {
    client::ServerOptions options;
    options.environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
    return options;
}

TEST(WindowProcess, TerminationSignalSavesTheConfiguration) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempStartDirectory dir;
        write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
        ServerProcess window(QUORVEL_WINDOW_BINARY, dir.path(), offscreen());
        // Served once: the window is up and its cycle runs.
        ASSERT_FALSE(post_and_wait(dir.mailbox(2), request(9, 0x31), 20s).empty());
        window.send_signal(signal);
        EXPECT_EQ(window.wait_for_exit(), 0);
        const Bytes ini = read_file(dir.path() / "quorvel.ini");
        const ServerConfig config = dir.config();
        EXPECT_EQ(std::string(ini.begin(), ini.end()),
                  config.system_directory + "\n" + config.work_directory + "\n");
    }
}

TEST(WindowProcess, SecondServerInTheSameDirectoryEnds) {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    ServerProcess console(QUORVEL_CONSOLE_BINARY, dir.path());
    ASSERT_TRUE(console.wait_for_log_line("Le nanoréseau est initialisé."));
    ServerProcess window(QUORVEL_WINDOW_BINARY, dir.path(), offscreen());
    EXPECT_EQ(window.wait_for_exit(20s), 1);
    EXPECT_TRUE(window.wait_for_stderr("processus " + std::to_string(console.pid())))
        << window.stderr_text();
}

// Under a file-size limit the window refuses the write that would cross it (an error for the
// station) instead of ending on SIGXFSZ, and goes on serving.
TEST(WindowProcess, FileSizeLimitTurnsAWriteIntoAnError) {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    client::ServerOptions options = offscreen();
    options.file_size_limit = 100;  // below a disk file's 128-byte header
    ServerProcess window(QUORVEL_WINDOW_BINARY, dir.path(), options);
    const Bytes after = post_and_wait(dir.mailbox(4), crefi_request(2, "NEW", "DAT", 6, 7), 20s);
    ASSERT_GT(after.size(), 64u);
    EXPECT_EQ(reply_of(after), (Bytes{7, 134, 0, 6, 7, 0, 0, 0}));
    EXPECT_FALSE(post_and_wait(dir.mailbox(2), request(9, task::sysinf), 20s).empty());
    EXPECT_TRUE(window.running());
}

#endif

}  // namespace
}  // namespace quorvel::test
