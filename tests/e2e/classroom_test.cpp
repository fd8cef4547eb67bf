// The classroom set-up: the server runs as a user of its own; the stations run as another user
// of the server's group, in a start directory of that group whose new files take the group
// (setgid), everyone with umask 002. The server answers in the mailboxes the station's user
// made, through the group. A station whose umask keeps the group from writing its mailbox is
// told why it got no answer, and the operator is told once.
#ifdef QUORVEL_STATION_BINARY

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/run_program.hpp"
#include "client/server_process.hpp"
#include "support/other_user.hpp"
#include "support/station_exchange.hpp"
#include "support/text_count.hpp"

namespace quorvel::test {
namespace {

#ifndef _WIN32

using client::ServerProcess;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Ids of a Debian system: daemon serves, nobody is at the stations, both in the group users
// (setpriv takes the numbers as they are).
constexpr uid_t server_uid = 1;
constexpr uid_t station_uid = 65534;
constexpr gid_t shared_gid = 100;

OtherUser user_with(uid_t uid, unsigned umask) {
    return {std::to_string(uid), std::to_string(shared_gid), umask};
}

const OtherUser server_user = user_with(server_uid, 002);
const OtherUser station_user = user_with(station_uid, 002);
// The default umask of many systems: the group may read new files, not write them.
const OtherUser careless_station_user = user_with(station_uid, 022);

const char* const unwritable_told =
    "service: p05.nr3 porte une requête, mais le serveur ne peut pas y écrire";

class Classroom : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const OtherUser& user : {server_user, station_user}) {
            if (const auto reason = why_not_startable_as(user)) {
                GTEST_SKIP() << *reason;
            }
        }
        // The start directory as the example unit has it: the server's, its group's, setgid.
        fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
        fs::create_directory(start_);
        ASSERT_EQ(::chown(start_.c_str(), server_uid, shared_gid), 0);
        fs::permissions(start_, fs::perms::set_gid | fs::perms::owner_all | fs::perms::group_all |
                                    fs::perms::others_read | fs::perms::others_exec);
        // The server's user fills it, as the unit's comment tells the operator to.
        const client::ProgramResult demo = client::run_program(
            script_starting_as(scripts_.path(), server_user, QUORVEL_DISK_BINARY, "disk.sh"),
            {"demo", start_.string()});
        ASSERT_EQ(demo.status, 0) << demo.err;
        server_.emplace(
            script_starting_as(scripts_.path(), server_user, QUORVEL_CONSOLE_BINARY, "console.sh"),
            start_);
        ASSERT_TRUE(server_->wait_for_log_line("Le nanoréseau est initialisé."))
            << server_->stderr_text();
    }

    client::ProgramResult station(const OtherUser& user, int number, std::vector<std::string> args,
                                  const std::string& input = "") {
        args.insert(args.begin(), {"-C", start_.string(), "-s", std::to_string(number)});
        const std::string script = "station-umask-" + std::to_string(*user.umask) + ".sh";
        return client::run_program(
            script_starting_as(scripts_.path(), user, QUORVEL_STATION_BINARY, script).string(),
            args, input);
    }

    TempDirectory root_;
    TempDirectory scripts_;
    fs::path start_ = root_ / "classe";
    std::optional<ServerProcess> server_;
};

TEST_F(Classroom, TheServerAnswersInMailboxesItsStationsMade) {
    const Bytes boot_file = read_file(start_ / "a" / "DEMO.BIN");
    const client::ProgramResult boot = station(station_user, 4, {"boot", "DEMO"});
    ASSERT_EQ(boot.status, 0) << boot.err << server_->stderr_text();
    EXPECT_EQ(Bytes(boot.out.begin(), boot.out.end()),
              Bytes(boot_file.begin() + 128, boot_file.end()));

    const std::string text = "copie d'un poste de la classe\n";
    const client::ProgramResult put = station(station_user, 4, {"put", "-", "B:COPIE.TXT"}, text);
    ASSERT_EQ(put.status, 0) << put.err;
    const client::ProgramResult got = station(station_user, 4, {"get", "B:COPIE.TXT", "-o", "-"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, text);
    const client::ProgramResult listed = station(station_user, 4, {"cat", "B:"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.rfind("COPIE.TXT ", 0), 0u) << listed.out;

    // The mailbox is the station user's, of the start directory's group, which may write it.
    struct stat mailbox {};
    ASSERT_EQ(::stat((start_ / "p04.nr3").c_str(), &mailbox), 0);
    EXPECT_EQ(mailbox.st_uid, station_uid);
    EXPECT_EQ(mailbox.st_gid, shared_gid);
    EXPECT_EQ(mailbox.st_mode & 0777, 0664u);
    EXPECT_EQ(server_->stderr_text().find("p04.nr3"), std::string::npos) << server_->stderr_text();
}

TEST_F(Classroom, AStationWhoseGroupMayNotWriteItsMailboxIsToldWhy) {
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const client::ProgramResult refused =
            station(careless_station_user, 5, {"--timeout", "2", "sysinf"});
        EXPECT_EQ(refused.status, 3) << refused.out;
        EXPECT_NE(refused.err.find((start_ / "p05.nr3").string() +
                                   " (mode 0644) may be written by its owner only"),
                  std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find("umask 002"), std::string::npos) << refused.err;
    }
    // Told once, though the request waited through two commands; others are served meanwhile.
    EXPECT_TRUE(server_->wait_for_stderr(unwritable_told)) << server_->stderr_text();
    EXPECT_EQ(station(station_user, 6, {"sysinf"}).status, 0);
    EXPECT_EQ(count_of(server_->stderr_text(), unwritable_told), 1u) << server_->stderr_text();
}

#endif

}  // namespace
}  // namespace quorvel::test

#endif
