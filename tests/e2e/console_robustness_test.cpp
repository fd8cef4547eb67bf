// The real quorvel-console where the fault lies in the process: FIFOs under the names of its
// files, a reader that stops taking the log, station bytes on the terminal, a second server in
// the same directory, the operator's paths and a configuration that must always come back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "client/server_process.hpp"
#include "protocol/task_codes.hpp"
#include "support/disk_station.hpp"
#include "support/record_file_builder.hpp"
#include "support/sanitized_build.hpp"
#include "support/station_exchange.hpp"

namespace quorvel::test {
namespace {

using client::ServerProcess;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const Bytes sysinf_reply{7, 0, 3, 3, 0, 0, 3, 0};
const char* const network_ready = "Le nanoréseau est initialisé.";
const char* const network_failed = "Sélectionner un nouveau répertoire pour A:";

#ifndef _WIN32
void make_fifo(const fs::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}
#endif

Bytes ask(const TempStartDirectory& dir, int station, const Bytes& bytes) {
    const Bytes after = post_and_wait(dir.mailbox(station), bytes, 5s);
    return after.size() > 64 ? reply_of(after) : Bytes{};
}

// No name of the server's own files blocks it: each FIFO is refused as a file that cannot be
// opened, and the server starts, serves and closes on the spot.
TEST(ConsoleRobustness, FifosUnderEveryNameNeverBlockTheServer) {
#ifdef _WIN32
    GTEST_SKIP()
        << "Windows has no FIFO in a directory: its named pipes live apart (\\\\.\\pipe\\)";
#else
    struct Case {
        const char* name;
        std::function<void(const TempStartDirectory&)> plant;
        const char* first_line;  // the log line that shows start-up went through
        std::function<void(const TempStartDirectory&)> check;
    };
    const auto nr3 = [](const TempStartDirectory& dir) {
        write_file(dir.system_dir() / "NR3.DAT", nr3_dat({{"APP", 1, "APP", "BIN"}}));
    };
    const std::vector<Case> cases = {
        {"NR3.DAT",
         [](const auto& dir) { make_fifo(dir.system_dir() / "NR3.DAT"); },
         network_failed,
         {}},
        {"quorvel.ini",
         [&](const auto& dir) {
             nr3(dir);
             make_fifo(dir.path() / "quorvel.ini");
         },
         network_ready,
         {}},
        {"quorvel.ini.tmp",
         [&](const auto& dir) {
             nr3(dir);
             make_fifo(dir.path() / "quorvel.ini.tmp");
         },
         network_ready,
         {}},
        {"quorvelprinter.txt",
         [&](const auto& dir) {
             nr3(dir);
             make_fifo(dir.path() / "quorvelprinter.txt");
         },
         network_ready,
         [](const auto& dir) {
             Bytes print = request(task::network_application, task::imprim);
             print.insert(print.end(), {0, 2, 'h', 'i'});
             EXPECT_EQ(ask(dir, 4, print), (Bytes{1, 167}));
         }},
        {"mailbox",
         [&](const auto& dir) {
             nr3(dir);
             make_fifo(dir.mailbox(1));
         },
         network_ready,
         [](const auto& dir) {
             EXPECT_EQ(ask(dir, 2, request(task::network_application, task::sysinf)), sysinf_reply);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempStartDirectory dir;
        c.plant(dir);
        ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path());
        EXPECT_TRUE(server.wait_for_log_line(c.first_line, 5s));
        if (c.check) {
            c.check(dir);
        }
        server.send_signal(SIGTERM);
        EXPECT_EQ(server.wait_for_exit(5s), 0);
        // What the server saves is a plain file in the end.
        EXPECT_TRUE(fs::is_regular_file(dir.path() / "quorvel.ini"));
    }
#endif
}

// A mailbox that is a link to a file outside is skipped: the outside file keeps its bytes.
TEST(ConsoleRobustness, MailboxLinkIsNeverServed) {
#ifdef _WIN32
    GTEST_SKIP() << "a symbolic link on Windows needs a privilege or developer mode";
#endif
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    const fs::path outside = dir.work_dir() / "victim.bin";
    write_file(outside, request(task::network_application, task::sysinf));
    fs::create_symlink(outside, dir.mailbox(3));
    ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path());
    ASSERT_TRUE(server.wait_for_log_line(network_ready));
    // Two rotations served for another station: station 3's turn came and went.
    EXPECT_EQ(ask(dir, 5, request(task::network_application, task::sysinf)), sysinf_reply);
    EXPECT_EQ(ask(dir, 5, request(task::network_application, task::sysinf)), sysinf_reply);
    EXPECT_EQ(read_file(outside), request(task::network_application, task::sysinf));
}

// A record file whose block chains to itself logs one line per block walked: many of them fill
// any pipe at once.
Bytes looping_chaenr() {
    Bytes bytes = file_request(task::chaenr, 2, "LOOP", "DAT");
    bytes[5] = 10;
    bytes[24] = 7;
    bytes[25] = bytes[26] = bytes[27] = 0xFF;  // an offset no block reaches
    return bytes;
}

TEST(ConsoleRobustness, AReaderThatStopsReadingNeverHoldsUpTheService) {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    RecordFileBuilder loop(8);
    loop.record(0, 7, 4).full(4, 4);
    write_file(dir.work_dir() / "LOOP.DAT", loop.bytes());
    ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path());
    ASSERT_TRUE(server.wait_for_log_line(network_ready));

    server.hold_stdout(true);
    // Far more log than the pipe and the server's own buffer hold together.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> stations;
        for (int station = 1; station <= 30; ++station) {
            stations.emplace_back([&, station] {
                EXPECT_EQ(ask(dir, station, looping_chaenr()), (Bytes{6, 0, 0, 0, 0xFF, 0, 7}));
            });
        }
        for (auto& station : stations) {
            station.join();
        }
    }
    EXPECT_EQ(ask(dir, 31, request(task::network_application, task::sysinf)), sysinf_reply);

    // Once the reader takes the log again, it learns how many lines it lost, and new lines
    // follow.
    server.hold_stdout(false);
    EXPECT_TRUE(server.wait_for_log([](const std::string& line) {
        return line.starts_with("-- ") && line.ends_with(" lignes du journal perdues --");
    }));
    EXPECT_EQ(ask(dir, 31, request(task::network_application, task::sysinf)), sysinf_reply);
    EXPECT_TRUE(
        server.wait_for_log_line("poste 31: longueur=24 - tache reseau=9 - tache "
                                 "application=49"));
    server.command("q");
    EXPECT_EQ(server.wait_for_exit(), 0);
}

// A name with a line end and an escape sequence neither forges a log line nor reaches the
// terminal raw.
TEST(ConsoleRobustness, StationBytesReachTheLogEscaped) {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path());
    ASSERT_TRUE(server.wait_for_log_line(network_ready));
    for (const auto& [name, extension] : {std::pair{"A\nposte", "\x1b[J"}, {"\xc9T\xc9", "BAS"}}) {
        const Bytes reply = ask(dir, 6, file_request(task::ouvfl, 2, name, extension));
        ASSERT_GE(reply.size(), 2u)
            << "no reply for " << name << " (stderr: " << server.stderr_text() << ")";
        EXPECT_EQ(reply[1], 134);
    }
    server.command("q");
    EXPECT_EQ(server.wait_for_exit(), 0);
    const auto lines = server.log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), indent + "unite B, nom A\\x0aposte.\\x1b[J"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), indent + "unite B, nom ÉTÉ.BAS"), lines.end());
    for (const auto& line : lines) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_FALSE(line.starts_with("poste.")) << line;
    }
}

// One server per start directory; the host releases the hold of a server that was killed.
TEST(ConsoleRobustness, ASecondServerInTheSameDirectoryNamesTheFirstAndEnds) {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    std::optional<ServerProcess> first(std::in_place, QUORVEL_CONSOLE_BINARY, dir.path());
    ASSERT_TRUE(first->wait_for_log_line(network_ready));
    {
        ServerProcess second(QUORVEL_CONSOLE_BINARY, dir.path());
        EXPECT_EQ(second.wait_for_exit(), 1);
        EXPECT_TRUE(second.wait_for_stderr("processus " + std::to_string(first->pid())))
            << second.stderr_text();
        EXPECT_TRUE(second.log_lines().empty());
    }
    EXPECT_EQ(ask(dir, 2, request(task::network_application, task::sysinf)), sysinf_reply);

    first->send_signal(client::kill_signal);
    EXPECT_EQ(first->wait_for_exit(), 128 + client::kill_signal);
    first.reset();
    ServerProcess third(QUORVEL_CONSOLE_BINARY, dir.path());
    EXPECT_TRUE(third.wait_for_log_line(network_ready));
    EXPECT_EQ(ask(dir, 2, request(task::network_application, task::sysinf)), sysinf_reply);
}

// a PATH and b PATH: a directory is that directory, a relative path is taken from the start
// directory, a path that does not exist is refused with a notice and changes nothing.
TEST(ConsoleRobustness, OperatorPathsAreCheckedAndMadeAbsolute) {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    fs::create_directories(dir.path() / "demo" / "b");
    ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path());
    ASSERT_TRUE(server.wait_for_log_line(network_ready));
    const std::string start = dir.path().string();
    const std::string work_line = "Disquette B: (travail)    : ";

    server.command("b " + start + "/demo/b");
    EXPECT_TRUE(server.wait_for_log_line(work_line + directory_text(dir.path() / "demo" / "b")));
    server.command("b demo");
    EXPECT_TRUE(server.wait_for_log_line(work_line + directory_text(dir.path() / "demo")));
    server.command("b nowhere/x");
    server.command("q");
    EXPECT_EQ(server.wait_for_exit(), 0);
    EXPECT_TRUE(server.wait_for_stderr("chemin introuvable: nowhere/x"));
    const Bytes ini = read_file(dir.path() / "quorvel.ini");
    EXPECT_EQ(std::string(ini.begin(), ini.end()), directory_text(dir.system_dir()) + ini_line_end +
                                                       directory_text(dir.path() / "demo") +
                                                       ini_line_end);
}

// The deepest start directory a stock Windows lets a process work in (its current directory
// is held to 259 characters with the final separator): its unit directories, their files, the
// mailboxes and quorvel.lock all lie past 259 characters. The directories are saved, the next
// start reads them back and serves from them, the lock is taken on quorvel.lock, and a second
// server is refused.
TEST(ConsoleRobustness, LongDirectoriesSurviveARestart) {
    constexpr std::size_t start_length = 255;
    TempStartDirectory top;
    fs::path deep = top.path();
    while (deep.string().size() + 1 < start_length) {
        const std::size_t room = start_length - deep.string().size() - 1;
        deep /= std::string(std::min<std::size_t>(room, 40), 'd');
    }
    ASSERT_EQ(deep.string().size(), start_length);
    fs::create_directories(deep / "a");
    write_file(deep / "a" / "NR3.DAT", nr3_dat({}));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ServerProcess server(QUORVEL_CONSOLE_BINARY, deep);
        EXPECT_TRUE(
            server.wait_for_log_line("Disquette A: (système) : " + directory_text(deep / "a")));
        EXPECT_TRUE(server.wait_for_log_line(network_ready)) << server.stderr_text();
        EXPECT_TRUE(fs::exists(deep / "quorvel.lock"));
        ServerProcess second(QUORVEL_CONSOLE_BINARY, deep);
        EXPECT_EQ(second.wait_for_exit(), 1);
        EXPECT_TRUE(second.wait_for_stderr(" est déjà servi par le processus " +
                                           std::to_string(server.pid()) + "\n"))
            << second.stderr_text();
        server.command("q");
        EXPECT_EQ(server.wait_for_exit(), 0) << server.stderr_text();
    }
    const Bytes ini = read_file(deep / "quorvel.ini");
    EXPECT_EQ(std::string(ini.begin(), ini.end()), directory_text(deep / "a") + ini_line_end +
                                                       directory_text(deep / "b") + ini_line_end);
}

// quorvel.ini cannot be written at all: the operator is told instead of a silent loss.
TEST(ConsoleRobustness, AConfigurationThatCannotBeSavedIsReported) {
    TempStartDirectory dir;
    fs::create_directory(dir.path() / "quorvel.ini");
    fs::create_directory(dir.path() / "quorvel.ini.tmp");
    ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path());
    ASSERT_TRUE(server.wait_for_log_line(network_failed));
    server.command("q");
    EXPECT_EQ(server.wait_for_exit(), 0);
    EXPECT_TRUE(server.wait_for_stderr("quorvel.ini n'a pas pu être enregistré"))
        << server.stderr_text();
}

// The console's wait for events fails (here poll, once the process may hold fewer descriptors
// than it waits on): the server says why, runs the shut-down as a close would (its save is
// tried, and told when it fails) and ends with a status that is not success.
TEST(ConsoleRobustness, AFailedEventLoopEndsThroughTheShutDown) {
#ifndef __linux__
    GTEST_SKIP() << "the descriptor limit of a running process is set from outside on Linux";
#else
    if (sanitized_build) {
        GTEST_SKIP() << "a sanitizer's runtime opens files of its own at exit, which three "
                        "descriptors do not leave room for";
    }
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path());
    ASSERT_TRUE(server.wait_for_log_line(network_ready));
    const rlimit three{3, 3};
    ASSERT_EQ(::prlimit(static_cast<pid_t>(server.pid()), RLIMIT_NOFILE, &three, nullptr), 0)
        << std::strerror(errno);
    EXPECT_EQ(server.wait_for_exit(), 2);
    EXPECT_TRUE(server.wait_for_stderr("quorvel: la boucle d'événements de la console a échoué (" +
                                       std::string(std::strerror(EINVAL)) +
                                       "); le serveur s'arrête\n"))
        << server.stderr_text();
    // The shut-down ran: its save needs a descriptor, which the limit refuses, and says so.
    EXPECT_TRUE(server.wait_for_stderr("quorvel.ini n'a pas pu être enregistré"))
        << server.stderr_text();
#endif
}

}  // namespace
}  // namespace quorvel::test
