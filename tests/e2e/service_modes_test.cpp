// The console's ways of running (QUORVEL_SERVICE and the service command), and the sweep that
// catches a mailbox written behind the directory watch's back.
#include <gtest/gtest.h>
#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstring>
#include <functional>
#include <thread>

#include "client/server_process.hpp"
#include "support/station_exchange.hpp"

namespace quorvel::test {
namespace {

using client::ServerProcess;

using namespace std::chrono_literals;

// Calls done first, then checks the deadline, then sleeps 5 ms, so done runs at least once even
// with a zero timeout, and a condition met during the last sleep still counts. Returns false only
// once the deadline has passed with done still false.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Succeeds as soon as text appears anywhere in stderr_text(), within wait_until's default 10 s;
// callers pass whole lines ending in a newline so that a longer line with the same start does not
// match.
bool wait_for_stderr(ServerProcess& server, const std::string& text) {
    return wait_until([&] { return server.stderr_text().find(text) != std::string::npos; });
}

// The console with QUORVEL_SERVICE set to value (unset when empty).
client::ServerOptions with_service(const std::string& value) {
    client::ServerOptions options;
    // An empty value becomes nullopt, which the "unset" case below relies on to run the console
    // without the variable rather than with it set to an empty string.
    options.environment.emplace_back(
        "QUORVEL_SERVICE", value.empty() ? std::nullopt : std::optional<std::string>(value));
    return options;
}

// The tests that choose the way of running themselves run in the default suite only.
bool default_suite() {
    // A suite run with QUORVEL_SERVICE set to polling or immediate would override the mode these
    // tests pick, so only an unset variable or rotation lets them run.
    const char* service = std::getenv("QUORVEL_SERVICE");
    return service == nullptr || std::string(service) == "rotation";
}

// These must match the console's stderr text exactly, accents included: the tests compare them
// byte for byte, so any change to the console's wording must be made here too.
const std::string rotation_line =
    "service: rotation (la rotation de 5 ms, seules les boîtes modifiées sont lues)";
const std::string immediate_line =
    "service: immediate (chaque requête servie dès qu'elle est posée)";
const std::string polling_line =
    "service: polling (chaque boîte lue à son tour, une toutes les 5 ms)";

struct FirstLineCase {
    std::string name;
    std::string variable;
    std::string first_line;  // the second line of stderr, after the title
};

class FirstLines : public ::testing::TestWithParam<FirstLineCase> {};

// Starts the console with the case's variable, proves it serves by answering one request on
// mailbox 4, quits, and only then reads stderr, so the whole mode line is there.
TEST_P(FirstLines, NameTheWayOfRunning) {
    if (!default_suite()) {
        GTEST_SKIP() << "chooses its own way of running";
    }
    const FirstLineCase& c = GetParam();
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path(), with_service(c.variable));
    ASSERT_TRUE(server.wait_for_log_line("Le nanoréseau est initialisé."));
    // An empty result means no reply came, so the prefix check below is never reached for a
    // console that printed its mode but did not serve.
    const Bytes after = post_and_wait(dir.mailbox(4), request(8, 0));
    ASSERT_FALSE(after.empty());
    server.command("q");
    EXPECT_EQ(server.wait_for_exit(), 0);
    const std::string text = server.stderr_text();
    const auto first_end = text.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    // Only first_line.size() characters after the first newline are compared, so the line may go
    // on; for "unset" the second line must read exactly as for "rotation".
    EXPECT_EQ(text.substr(first_end + 1, c.first_line.size()), c.first_line) << text;
}

// An unrecognised value such as "fast" is not fatal: the console names the allowed values and
// falls back to rotation on that same line. Each case's name becomes the test name's suffix.
INSTANTIATE_TEST_SUITE_P(
    ServiceModes, FirstLines,
    ::testing::Values(
        FirstLineCase{"unset", "", rotation_line},
        FirstLineCase{"polling", "polling", polling_line},
        FirstLineCase{"rotation", "rotation", rotation_line},
        FirstLineCase{"immediate", "immediate", immediate_line},
        FirstLineCase{"unknown", "fast",
                      "QUORVEL_SERVICE=fast inconnu (polling, rotation ou immediate): rotation"}),
    [](const ::testing::TestParamInfo<FirstLineCase>& tested) { return tested.param.name; });

TEST(ServiceModes, OperatorSwitchesWhileTheServerRuns) {
    if (!default_suite()) {
        GTEST_SKIP() << "chooses its own way of running";
    }
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path(), with_service("polling"));
    ASSERT_TRUE(server.wait_for_log_line("Le nanoréseau est initialisé."));
    // Stations 1, 11, 21 and 31 serve the four switches, so each mode is checked on a mailbox no
    // earlier mode has touched, and the %02i below writes them as 01, 11, 21 and 31.
    int station = 1;
    for (const auto& [command, line] :
         std::vector<std::pair<std::string, std::string>>{{"service immediate", immediate_line},
                                                          {"service rotation", rotation_line},
                                                          {"service polling", polling_line},
                                                          {"service immediate", immediate_line}}) {
        server.command(command);
        EXPECT_TRUE(wait_for_stderr(server, line + "\n")) << command;
        const Bytes after = post_and_wait(dir.mailbox(station), request(9, 0x21, 128, 9));
        ASSERT_FALSE(after.empty()) << command;
        EXPECT_EQ(after[64], 1) << command;
        char poste[80];
        std::snprintf(poste, sizeof poste,
                      "poste %02i: longueur=9 - tache reseau=9 - tache application=33", station);
        EXPECT_TRUE(server.wait_for_log_line(poste)) << command;
        station += 10;
    }
    // An unknown mode is refused as an unknown command and leaves the console running, which is
    // why q still ends it with status 0.
    server.command("service fast");
    EXPECT_TRUE(wait_for_stderr(server, "commande inconnue: service fast"));
    server.command("q");
    EXPECT_EQ(server.wait_for_exit(), 0);
}

// A mailbox mapped into memory: bytes written through it reach the file, but no change is
// reported to a directory watch (as from another host on a share). Only setting it up (the
// descriptor opened for writing, then closed) is seen.
class MappedMailbox {
  public:
    // Maps the first 128 bytes, so the file must already exist with at least that size. The handle
    // or descriptor is closed at once because the mapping outlives it; on any failure mapped_
    // stays null and ok() reports false.
    explicit MappedMailbox(const std::filesystem::path& mailbox) {
#ifdef _WIN32
        const HANDLE file = ::CreateFileW(mailbox.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const HANDLE mapping =
                ::CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 128, nullptr);
            if (mapping != nullptr) {
                mapped_ = ::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 128);
                ::CloseHandle(mapping);
            }
            ::CloseHandle(file);
        }
#else
        const int fd = ::open(mailbox.c_str(), O_RDWR);
        if (fd >= 0) {
            void* mapped = ::mmap(nullptr, 128, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            mapped_ = mapped == MAP_FAILED ? nullptr : mapped;
            ::close(fd);
        }
#endif
    }
    ~MappedMailbox() {
        if (ok()) {
#ifdef _WIN32
            ::UnmapViewOfFile(mapped_);
#else
            ::munmap(mapped_, 128);
#endif
        }
    }
    MappedMailbox(const MappedMailbox&) = delete;
    MappedMailbox& operator=(const MappedMailbox&) = delete;
    bool ok() const {
        return mapped_ != nullptr;
    }
    // Everything but byte 0 first, then byte 0.
    void post(const Bytes& request) {
        auto* bytes = static_cast<std::uint8_t*>(mapped_);
        std::memcpy(bytes + 1, request.data() + 1, std::min<std::size_t>(request.size(), 64) - 1);
        bytes[0] = request[0];
    }

  private:
    void* mapped_ = nullptr;
};

class WatchedMode : public ::testing::TestWithParam<std::string> {};

TEST_P(WatchedMode, SweepCatchesAMailboxWrittenBehindTheWatchsBack) {
    if (!default_suite()) {
        GTEST_SKIP() << "chooses its own way of running";
    }
    const std::string& mode = GetParam();
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    // Every mailbox exists, zero-filled to 128 bytes, before the server starts, so the mappings
    // below have a full file to cover and the server's first pass finds all 31.
    for (int station = 1; station <= 31; ++station) {
        write_file(dir.mailbox(station), Bytes(128, 0));
    }
    // Mapping before the server starts keeps the open-for-writing and close out of the watch's
    // sight; afterwards, writes through the mapping reach the file without any event.
    MappedMailbox mailbox_5(dir.mailbox(5));
    MappedMailbox mailbox_6(dir.mailbox(6));
    ASSERT_TRUE(mailbox_5.ok() && mailbox_6.ok());
    ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path(), with_service(mode));
    ASSERT_TRUE(server.wait_for_log_line("Le nanoréseau est initialisé."));
    // The first look at every mailbox goes in station order (the rotation's, and the order in
    // which all were marked changed): once station 7's request is served, mailbox 5 has been
    // looked at, and nothing looks at it again but the sweep.
    ASSERT_FALSE(post_and_wait(dir.mailbox(7), request(8, 0)).empty());

    // No event reaches the watch for this write, so it is found only by the sweep, hence the 5 s
    // wait rather than the usual one.
    mailbox_5.post(request(8, 0));
    EXPECT_TRUE(server.wait_for_log_line(
        "poste 05: longueur=24 - tache reseau=8 - tache application=0", 5s));
    EXPECT_TRUE(wait_for_stderr(server,
                                "service: p05.nr3 a changé sans que la surveillance du "
                                "répertoire le signale; polling jusqu'à la fin\n"));
    // Reads the file itself, not the mapping, until byte 0 is back to 0, so the test goes on only
    // once the server has finished with mailbox 5.
    EXPECT_TRUE(wait_until([&] { return read_file(dir.mailbox(5)).at(0) == 0; }));
    // Served from now on by polling, whatever is asked.
    server.command("service " + mode);
    EXPECT_TRUE(wait_for_stderr(server, "la surveillance du répertoire n'est pas fiable)"));
    // Written behind the watch like mailbox 5, yet expected within 1 s, which only holds if
    // polling is now in force rather than waiting for a sweep.
    mailbox_6.post(request(8, 0));
    EXPECT_TRUE(server.wait_for_log_line(
        "poste 06: longueur=24 - tache reseau=8 - tache application=0", 1s));
    server.command("q");
    EXPECT_EQ(server.wait_for_exit(), 0);
}

// Only rotation and immediate depend on the directory watch; polling reads every mailbox in turn
// anyway, so there is nothing for a sweep to catch.
INSTANTIATE_TEST_SUITE_P(ServiceModes, WatchedMode, ::testing::Values("rotation", "immediate"),
                         [](const ::testing::TestParamInfo<std::string>& tested) {
                             return tested.param;
                         });

}  // namespace
}  // namespace quorvel::test
