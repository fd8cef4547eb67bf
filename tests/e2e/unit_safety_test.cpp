// quorvel-station against the real quorvel-console when the units are not what they seem: a
// hand-made quorvel.ini whose B: line holds a NUL or a control byte, B: replaced by a link to
// the start directory while the server runs, links inside B: that lead elsewhere, and a browse
// of a path longer than a unit directory may be. Nothing outside the units is reached, and the
// operator is told.
#ifdef QUORVEL_STATION_BINARY

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client/run_program.hpp"
#include "client/server_process.hpp"
#include "support/disk_station.hpp"

namespace quorvel::test {
namespace {

using client::ProgramResult;
using client::run_program;
using client::ServerProcess;
namespace fs = std::filesystem;

const std::string sep(1, path_separator);

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::size_t entries_of(const fs::path& directory) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(directory), fs::directory_iterator{}));
}

class UnitSafety : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(dir_.system_dir() / "NR3.DAT", nr3_dat({{"APP", 1, "APP", "BIN"}}));
        write_file(dir_.path() / "hello.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    }
    void start_server() {
        server_.emplace(QUORVEL_CONSOLE_BINARY, dir_.path());
        ASSERT_TRUE(server_->wait_for_log_line("Le nanoréseau est initialisé."));
    }
    ProgramResult station(std::vector<std::string> args) {
        args.insert(args.begin(), {"-C", dir_.path().string()});
        return run_program(QUORVEL_STATION_BINARY, args);
    }
    // Lets the server's once-a-second look at the units pass.
    static void let_a_second_pass() {
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    }

    TempStartDirectory dir_;
    std::optional<ServerProcess> server_;
};

// quorvel.ini's B: line holds a byte that no host path may carry as it stands. Each case: the
// line, the unit directory the operator is told of (shown escaped), why, and a host path outside
// the units that must come out as it was.
TEST_F(UnitSafety, AHandMadeQuorvelIniLineNeverReachesOutsideTheUnits) {
    const std::string outside = (dir_.path() / "notes.txt").string();
    const std::string missing = (dir_.path() / "made").string();
    const std::string escape = (dir_.path() / "\x1b[2Jb").string();
    struct Case {
        std::string line;
        std::string shown;  // the unit directory as the operator sees it
        std::string why;
        std::string untouched;  // must keep its bytes, or stay missing
    };
    const std::vector<Case> cases = {
        {outside + std::string(1, '\0') + "x", outside + "\\x00x" + sep,
         " contient un octet nul, qu'aucun chemin ne peut porter: B: n'est pas servi", outside},
        {missing + std::string(1, '\0') + "x", missing + "\\x00x" + sep,
         " contient un octet nul, qu'aucun chemin ne peut porter: B: n'est pas servi", missing},
        // Joined as text: on Windows a path that begins with the separator would take the drive's
        // root in its place.
        {escape, dir_.path().string() + sep + "\\x1b[2Jb" + sep, " n'existe pas", escape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        fs::remove(c.untouched);
        write_file(outside, Bytes{'n', 'o', 't', 'e', 's'});
        const std::string ini = dir_.system_dir().string() + sep + "\n" + c.line + "\n";
        write_file(dir_.path() / "quorvel.ini", Bytes(ini.begin(), ini.end()));
        const Bytes before = fs::exists(c.untouched) ? read_file(c.untouched) : Bytes{};
        start_server();

        const ProgramResult put =
            station({"put", (dir_.path() / "hello.txt").string(), "B:ANYNAME.TXT"});
        EXPECT_EQ(put.status, 1) << put.out << put.err;
        EXPECT_NE(put.err.find("ERR_NOT_FOUND"), std::string::npos) << put.err;
        EXPECT_EQ(fs::exists(c.untouched) ? read_file(c.untouched) : Bytes{}, before);
        EXPECT_FALSE(fs::exists(c.untouched) && c.untouched != outside);

        let_a_second_pass();
        server_->command("q");
        EXPECT_EQ(server_->wait_for_exit(), 0);
        server_->wait_for_streams();
        const std::string told = "Disquette B: le répertoire " + c.shown + c.why;
        EXPECT_EQ(count_of(server_->stderr_text(), told), 1u) << server_->stderr_text();
        // No control byte of the line reaches the terminal: the EventLog shows it escaped too.
        EXPECT_EQ(server_->stderr_text().find('\x1b'), std::string::npos);
        const std::vector<std::string> log = server_->log_lines();
        EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& line) {
            return line.find('\x1b') != std::string::npos;
        }));
        EXPECT_NE(std::find(log.begin(), log.end(), "Disquette B: (travail)    : " + c.shown),
                  log.end());
        server_.reset();
    }
}

// "rm -r b; ln -s . b" while the server runs: B: lists no mailbox and overwrites none.
TEST_F(UnitSafety, BReplacedByALinkToTheStartDirectoryServesNothingOfIt) {
    const Bytes mailbox_3(128, 0);
    write_file(dir_.mailbox(3), mailbox_3);
    start_server();
    ASSERT_EQ(station({"put", (dir_.path() / "hello.txt").string(), "B:HELLO.TXT"}).status, 0);

    fs::remove_all(dir_.work_dir());
    std::error_code error;
    fs::create_directory_symlink(".", dir_.work_dir(), error);
    if (error) {
        GTEST_SKIP() << "no symbolic link here: " << error.message();
    }
    const ProgramResult listed = station({"cat", "B:"});
    EXPECT_EQ(listed.status, 1) << listed.out;
    EXPECT_NE(listed.err.find("ERR_UNIT"), std::string::npos) << listed.err;
    for (const char* name : {"p01", "P01", "quorvel", "hello"}) {
        EXPECT_EQ(listed.out.find(name), std::string::npos) << listed.out;
    }
    const ProgramResult put = station({"put", (dir_.path() / "hello.txt").string(), "B:P03.NR3"});
    EXPECT_EQ(put.status, 1) << put.out;
    EXPECT_NE(put.err.find("ERR_NOT_FOUND"), std::string::npos) << put.err;
    EXPECT_EQ(read_file(dir_.mailbox(3)), mailbox_3);
    EXPECT_TRUE(server_->wait_for_stderr("Disquette B: le répertoire " + dir_.work_dir().string() +
                                         sep + " est le répertoire de départ ou le contient"));
}

// "mv b b.old; ln -s OUTSIDE b" while the server runs: B: is no longer the directory chosen for
// it, so nothing of OUTSIDE is read, listed or created, and the operator is told once. Chosen
// again by the console's b command, it is served.
TEST_F(UnitSafety, BReplacedByALinkToAnotherDirectoryIsRefusedUntilChosenAgain) {
    TempStartDirectory outside;
    write_file(outside.path() / "SECRET.TXT", disk_file(Bytes{'s', 'e', 'c', 'r', 'e', 't'}));
    const auto entries_before = entries_of(outside.path());
    start_server();
    ASSERT_EQ(station({"put", (dir_.path() / "hello.txt").string(), "B:HELLO.TXT"}).status, 0);

    fs::rename(dir_.work_dir(), dir_.path() / "b.old");
    std::error_code error;
    fs::create_directory_symlink(outside.path(), dir_.work_dir(), error);
    if (error) {
        GTEST_SKIP() << "no symbolic link here: " << error.message();
    }
    const std::string work = dir_.work_dir().string() + sep;
    const std::string told = "Disquette B: le répertoire " + work +
                             " n'est plus le répertoire choisi (remplacé pendant le service): B: "
                             "n'est pas servi; choisissez-le à nouveau";
    const ProgramResult get = station({"get", "B:SECRET.TXT", "-o", "-"});
    EXPECT_EQ(get.status, 1) << get.out << get.err;
    EXPECT_EQ(get.out.find("secret"), std::string::npos) << get.out;
    const ProgramResult listed = station({"cat", "B:"});
    EXPECT_EQ(listed.status, 1) << listed.out;
    EXPECT_NE(listed.err.find("ERR_UNIT"), std::string::npos) << listed.err;
    EXPECT_EQ(listed.out.find("SECRET"), std::string::npos) << listed.out;
    const ProgramResult put = station({"put", (dir_.path() / "hello.txt").string(), "B:NEW.TXT"});
    EXPECT_EQ(put.status, 1) << put.out;
    EXPECT_NE(put.err.find("ERR_NOT_FOUND"), std::string::npos) << put.err;
    EXPECT_FALSE(fs::exists(outside.path() / "NEW.TXT"));
    EXPECT_EQ(entries_of(outside.path()), entries_before);
    EXPECT_TRUE(server_->wait_for_stderr(told));
    let_a_second_pass();
    let_a_second_pass();

    // Chosen again: the directory the path names now is B:.
    // The console shows the units at start-up and again once the browse is done.
    server_->command("b " + dir_.work_dir().string());
    const std::string shown = "Disquette B: " + work + "\n";
    for (int wait = 0; wait < 1000 && count_of(server_->stderr_text(), shown) < 2; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(count_of(server_->stderr_text(), shown), 2u) << server_->stderr_text();
    const ProgramResult again = station({"get", "B:SECRET.TXT", "-o", "-"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("secret"), std::string::npos) << again.out;

    server_->command("q");
    EXPECT_EQ(server_->wait_for_exit(), 0);
    server_->wait_for_streams();
    EXPECT_EQ(count_of(server_->stderr_text(), told), 1u) << server_->stderr_text();
}

// Links put inside B: by anyone who may write there. Each case: the link's name, where it leads
// and whether it stays inside B:. A link leading out is as a file that is not there: get finds
// nothing, put changes nothing where it leads, cat leaves it out. One that stays inside serves
// the file it leads to.
TEST_F(UnitSafety, ALinkInsideBServesOnlyWhatLiesInsideB) {
    const Bytes mailbox_3(128, 0);
    write_file(dir_.mailbox(3), mailbox_3);
    write_file(dir_.path() / "notes.txt", Bytes{'n', 'o', 't', 'e', 's'});
    start_server();
    ASSERT_EQ(station({"put", (dir_.path() / "hello.txt").string(), "B:REAL.TXT"}).status, 0);
    const Bytes real = read_file(dir_.work_dir() / "REAL.TXT");
    const Bytes lock = read_file(dir_.path() / "quorvel.lock");
    struct Case {
        std::string name;
        fs::path target;
        bool inside;
    };
    const std::vector<Case> cases = {
        {"MAILBOX.TXT", fs::path("..") / "p03.nr3", false},
        {"LOCK.TXT", fs::path("..") / "quorvel.lock", false},
        {"OUTSIDE.TXT", dir_.path() / "notes.txt", false},
        {"FOLDER.TXT", fs::path("..") / "a", false},
        {"ITSELF.TXT", ".", false},
        {"NOWHERE.TXT", dir_.path() / "made.txt", false},
        {"HOP.TXT", "MAILBOX.TXT", false},  // a chain ending outside
        {"INSIDE.TXT", "REAL.TXT", true},
        {"CHAIN.TXT", "INSIDE.TXT", true},
    };
    for (const Case& c : cases) {
        std::error_code error;
        fs::create_symlink(c.target, dir_.work_dir() / c.name, error);
        if (error) {
            GTEST_SKIP() << "no symbolic link here: " << error.message();
        }
    }
    const ProgramResult listed = station({"cat", "B:"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = c.name.substr(0, c.name.find('.'));
        EXPECT_EQ(listed.out.find(base) != std::string::npos, c.inside) << listed.out;

        const ProgramResult got = station({"get", "B:" + c.name, "-o", "-"});
        EXPECT_EQ(got.status == 0, c.inside) << got.out << got.err;
        EXPECT_EQ(got.out.find("hello") != std::string::npos, c.inside) << got.out;
        if (!c.inside) {
            EXPECT_NE(got.err.find("ERR_NOT_FOUND"), std::string::npos) << got.err;
        }

        const ProgramResult put =
            station({"put", (dir_.path() / "hello.txt").string(), "B:" + c.name});
        EXPECT_EQ(put.status == 0, c.inside) << put.out << put.err;
        EXPECT_TRUE(fs::is_symlink(dir_.work_dir() / c.name));
    }
    EXPECT_NE(listed.out.find("REAL"), std::string::npos) << listed.out;
    EXPECT_EQ(read_file(dir_.mailbox(3)), mailbox_3);
    EXPECT_EQ(read_file(dir_.path() / "notes.txt"), (Bytes{'n', 'o', 't', 'e', 's'}));
    EXPECT_FALSE(fs::exists(dir_.path() / "made.txt"));
    EXPECT_EQ(read_file(dir_.path() / "quorvel.lock"), lock);
    EXPECT_EQ(read_file(dir_.work_dir() / "REAL.TXT"), real);
}

// A browse whose chosen path is longer than a unit directory may be is told, not taken for a
// cancel; the unit keeps its directory.
TEST_F(UnitSafety, ABrowseOfATooLongPathIsTold) {
    fs::path deep = dir_.path();
    for (const char part : {'x', 'y', 'z'}) {
        deep /= std::string(90, part);
    }
    fs::create_directories(deep);
    ASSERT_GT(deep.string().size(), max_directory_length);
    start_server();
    server_->command("b " + deep.string());
    const std::string work = dir_.work_dir().string() + sep;
    EXPECT_TRUE(server_->wait_for_stderr("Parcourir: le chemin choisi a " +
                                         std::to_string(deep.string().size()) +
                                         " caractères, plus que les 259 permis: B: reste " + work));
    EXPECT_TRUE(server_->wait_for_stderr("Disquette B: " + work));
}

}  // namespace
}  // namespace quorvel::test

#endif
