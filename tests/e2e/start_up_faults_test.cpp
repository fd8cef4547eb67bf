// The start-up faults every server program meets the same way: the same line on stderr and the
// same exit status from the terminal console, the Qt window and, in the Windows build, the
// dialog. A server that cannot be sure it alone serves its start directory serves nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/server_process.hpp"
#include "support/other_user.hpp"
#include "support/station_exchange.hpp"

namespace quorvel::test {
namespace {

using client::ServerProcess;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Program {
    const char* name;
    const char* binary;
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // SIGTERM (a Ctrl-Break on Windows) closes it; the dialog, without a console, is ended.
    bool closes_on_termination = true;
};

std::vector<Program> programs() {
    std::vector<Program> found = {{"console", QUORVEL_CONSOLE_BINARY, {}, true}};
#ifdef QUORVEL_WINDOW_BINARY
    found.push_back({"window", QUORVEL_WINDOW_BINARY, {{"QT_QPA_PLATFORM", "offscreen"}}, true});
#elif defined(_WIN32) && defined(QUORVEL_BINARY)
    // The dialog tells the operator on the standard error it was given.
    found.push_back({"dialog", QUORVEL_BINARY, {}, false});
#endif
    return found;
}

enum class Fault { lock_held, lock_impossible, config_unreadable, start_directory_missing };

struct FaultCase {
    const char* name;
    Fault fault;
};

const FaultCase fault_cases[] = {
    {"lock_held", Fault::lock_held},
    {"lock_impossible", Fault::lock_impossible},
    {"config_unreadable", Fault::config_unreadable},
    {"start_directory_missing", Fault::start_directory_missing},
};

// The start directory as the server names it: the host's own name for it.
std::string named(const fs::path& directory) {
    return fs::canonical(directory).string();
}

#ifndef _WIN32
// A program that starts binary in directory after removing it, as a shell whose working
// directory was removed under it would.
fs::path starter_removing(const fs::path& scripts, const fs::path& directory, const char* binary) {
    const fs::path script = scripts / "start_in_removed_directory.sh";
    std::ofstream(script) << "#!/bin/sh\ncd '" << directory.string() << "' && rm -rf '"
                          << directory.string() << "' && exec '" << binary << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

#endif

class StartUpFaults : public testing::TestWithParam<std::tuple<Program, FaultCase>> {};

TEST_P(StartUpFaults, SameLineAndStatusInEveryProgram) {
    const auto& [program, fault_case] = GetParam();
    client::ServerOptions options;
    options.environment = program.environment;
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    const std::string start = named(dir.path());
    fs::path binary = program.binary;
    fs::path run_in = dir.path();
    std::optional<ServerProcess> first;
    std::optional<TempDirectory> scripts;
    std::string expected;
    bool serves = false;

    switch (fault_case.fault) {
        case Fault::lock_held:
            first.emplace(QUORVEL_CONSOLE_BINARY, dir.path());
            ASSERT_TRUE(first->wait_for_log_line("Le nanoréseau est initialisé."));
            expected = "quorvel: le répertoire de départ " + start +
                       " est déjà servi par le processus " + std::to_string(first->pid()) + "\n";
            break;
        case Fault::lock_impossible:
#ifdef _WIN32
            GTEST_SKIP() << "the lock's Windows form is tested in tests/host under Wine";
#else
            // A start directory its server may enter but neither read nor write: neither the
            // directory nor quorvel.lock can be locked. Only another user than root meets it.
            if (const auto reason = why_not_startable_as(nobody)) {
                GTEST_SKIP() << *reason;
            }
            scripts.emplace();
            binary = script_starting_as(scripts->path(), nobody, program.binary);
            fs::permissions(dir.path(),
                            fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
            expected =
                "quorvel: le répertoire de départ " + start + " ne peut pas être verrouillé (";
            break;
#endif
        case Fault::config_unreadable:
            if (std::string_view(program.name) == "dialog") {
                // The dialog serves on; ending it from outside under Wine is not reliable.
                GTEST_SKIP() << "the dialog's status line is checked by hand under Wine";
            }
            fs::create_directory(dir.path() / "quorvel.ini");
            expected = "quorvel: quorvel.ini ne peut pas être lu dans " + start +
                       ": les répertoires par défaut sont pris\n";
            serves = true;
            break;
        case Fault::start_directory_missing:
#ifdef _WIN32
            GTEST_SKIP() << "Windows does not remove a process's working directory";
#else
            scripts.emplace();
            binary = starter_removing(scripts->path(), dir.path(), program.binary);
            run_in = scripts->path();
            expected = "quorvel: le répertoire de départ " + start +
                       " n'existe plus: le serveur ne le sert pas\n";
            break;
#endif
    }

    ServerProcess server(binary, run_in, options);
    if (serves) {
        // Served although quorvel.ini could not be read: from the default directories.
        EXPECT_FALSE(post_and_wait(dir.mailbox(3), request(9, 0x31), 20s).empty());
        if (std::string_view(program.name) == "console") {
            server.command("q");  // the close command, on every host
            EXPECT_EQ(server.wait_for_exit(20s), 0);
        } else if (program.closes_on_termination) {
            server.send_signal(SIGTERM);
            EXPECT_EQ(server.wait_for_exit(20s), 0);
        } else {
            server.send_signal(client::kill_signal);
            server.wait_for_exit(20s);
        }
    } else {
        EXPECT_EQ(server.wait_for_exit(20s), 1);
        // Refused before any log line: nothing was served.
        EXPECT_TRUE(server.log_lines().empty());
    }
    if (server.running()) {  // a server that did not end is ended, so that its streams close
        server.send_signal(client::kill_signal);
        server.wait_for_exit(20s);
    }
    server.wait_for_streams();
    const std::string text = server.stderr_text();
    const auto at = text.find(expected);
    EXPECT_NE(at, std::string::npos) << text;
    // One line, said once.
    if (at != std::string::npos) {
        EXPECT_EQ(text.find(expected, at + 1), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, StartUpFaults,
                         testing::Combine(testing::ValuesIn(programs()),
                                          testing::ValuesIn(fault_cases)),
                         [](const auto& param_info) {
                             return std::string(std::get<0>(param_info.param).name) + "_" +
                                    std::get<1>(param_info.param).name;
                         });

}  // namespace
}  // namespace quorvel::test
