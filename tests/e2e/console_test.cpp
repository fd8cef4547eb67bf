// The real quorvel-console in a temporary start directory, spoken to through mailbox files.
#include <gtest/gtest.h>
#include <signal.h>

#include "client/server_process.hpp"
#include "host/host_path.hpp"
#include "support/station_exchange.hpp"

namespace quorvel::test {
namespace {

using client::ServerProcess;

TEST(ConsoleEndToEnd, ServesMailboxesLogsOnStdoutAndSavesItsConfigurationOnClose) {
    TempStartDirectory dir;
    // NR3.DAT must be present for the network to start; WithoutNr3DatNoStationIsServed shows the
    // server waiting when it is missing.
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({{"APP", 1, "APP", "BIN"}}));
    ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path());
    ASSERT_TRUE(server.wait_for_log_line("Le nanoréseau est initialisé."));

    // Application task 0x21 is unknown to the server. The log line below shows network task 9,
    // application task 33 (0x21) and length 7.
    const Bytes after = post_and_wait(dir.mailbox(12), request(9, 0x21, 64, 7));
    ASSERT_FALSE(after.empty()) << "no reply";
    // The reply starts at byte 64 of the rewritten mailbox, where the unknown command is answered
    // with 1, 0.
    EXPECT_EQ(after[64], 1);
    EXPECT_EQ(after[65], 0);
    EXPECT_TRUE(server.wait_for_log_line(std::string(16, ' ') + "unknown = consigne inconnue"));
    const auto lines = server.log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "poste 12: longueur=7 - tache reseau=9 - tache application=33"),
              lines.end());

    std::filesystem::create_directory(dir.path() / "other");
    write_text(dir.path() / "other" / "x", "chosen file");
    // Given a file, b takes the directory that holds it, which is why the B: line names other.
    server.command("b " + dir.path().string() + "/other/x");
    const std::string other = directory_text(dir.path() / "other");
    EXPECT_TRUE(server.wait_for_log_line("Disquette B: (travail)    : " + other));
    server.command("q");
    EXPECT_EQ(server.wait_for_exit(), 0);
    // On close the server writes quorvel.ini: the A: directory, then the B: directory, each
    // followed by ini_line_end.
    const Bytes ini = read_file(dir.path() / "quorvel.ini");
    EXPECT_EQ(std::string(ini.begin(), ini.end()),
              directory_text(dir.system_dir()) + ini_line_end + other + ini_line_end);
    // The stderr notice gives the unknown code in hex: 21 is the 0x21 sent above.
    EXPECT_TRUE(server.wait_for_stderr("Code tache application inconnu = 21"));
}

// A path pasted from Explorer's "Copy as path" comes in double quotes: a and b take it.
TEST(ConsoleEndToEnd, BrowseTakesAPathInDoubleQuotes) {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path());
    ASSERT_TRUE(server.wait_for_log_line("Le nanoréseau est initialisé."));
    // A space and accented letters test that the quoted path passes whole; host_path turns the
    // names into host form.
    const std::filesystem::path chosen = dir.path() / host_path("Mes Données") / host_path("Été");
    std::filesystem::create_directories(chosen);
    server.command("b \"" + path_text(chosen) + "\"");
    EXPECT_TRUE(server.wait_for_log_line("Disquette B: (travail)    : " + directory_text(chosen)))
        << server.stderr_text();
    // Two spaces before the quote, a trailing space, and a file rather than a directory: a still
    // takes the directory of NR3.DAT.
    server.command("a  \"" + path_text(dir.system_dir() / "NR3.DAT") + "\" ");
    EXPECT_TRUE(server.wait_for_stderr("Disquette A: " + directory_text(dir.system_dir())));
    // Neither quoted path may be refused as not found.
    EXPECT_EQ(server.stderr_text().find("chemin introuvable"), std::string::npos)
        << server.stderr_text();
}

TEST(ConsoleEndToEnd, TerminationSignalClosesLikeTheCloseCommand) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no signals; the Ctrl-Break that stands for them reaches only a "
                    "server sharing this process's console, which a server on pipes does not";
#endif
    // SIGTERM and SIGINT must both close the way q does, exit code 0 included.
    for (int signal : {SIGTERM, SIGINT}) {
        TempStartDirectory dir;
        ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path());
        // The empty start directory has no NR3.DAT, so the server asks for a new A: directory
        // instead of starting the network.
        ASSERT_TRUE(server.wait_for_log_line("Sélectionner un nouveau répertoire pour A:"));
        server.send_signal(signal);
        EXPECT_EQ(server.wait_for_exit(), 0);
        // The configuration is saved even though the network never started.
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "quorvel.ini"));
    }
}

TEST(ConsoleEndToEnd, WithoutNr3DatNoStationIsServed) {
    TempStartDirectory dir;
    ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path());
    ASSERT_TRUE(server.wait_for_log_line("Sélectionner un nouveau répertoire pour A:"));
    // The short wait ends with an empty result, which shows that no reply was written.
    EXPECT_TRUE(
        post_and_wait(dir.mailbox(1), request(9, 0x21), std::chrono::milliseconds(400)).empty());
    // How to try the server is a status line on stderr; the EventLog keeps its own lines.
    EXPECT_TRUE(server.wait_for_stderr("Pour un essai : ")) << server.stderr_text();
    for (const std::string& line : server.log_lines()) {
        EXPECT_EQ(line.find("Pour un essai"), std::string::npos) << line;
    }
    // Choosing a directory that holds NR3.DAT starts the service.
    write_file(dir.work_dir() / "NR3.DAT", nr3_dat({}));
    // Pointing a at the NR3.DAT file selects work_dir as A:, and service begins without a restart.
    server.command("a " + dir.work_dir().string() + "/NR3.DAT");
    const Bytes after = post_and_wait(dir.mailbox(1), request(9, 0x21));
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0], 0);
}

}  // namespace
}  // namespace quorvel::test
