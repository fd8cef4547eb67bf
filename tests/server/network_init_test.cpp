/*
 * Checks how starting the network reads NR3.DAT from the system directory into the application
 * table, what the operator sees on success and on failure, and that starting empties the logical
 * file table. Tests either call initialise_network on a harness's state with their own EventLog,
 * or build a Server over a temporary start directory and call start_network, then read the
 * recorded front end's log, status lines and whether a cycle runs.
 */
#include "server/network_init.hpp"

#include <gtest/gtest.h>

#include "support/station_harness.hpp"
#include "text/command_text.hpp"

namespace quorvel::test {
namespace {

std::vector<std::string> failure_lines(const ServerConfig&) {
    // The failure text is the same whatever the config: the error, the missing NR3.DAT and the
    // request to choose another A: directory, framed by blank lines.
    return {
        "",
        "ERREUR: le nanoréseau ne peut pas être initialisé.",
        "Le répertoire système ne contient pas le fichier NR3.DAT",
        "Sélectionner un nouveau répertoire pour A:",
        "",
    };
}

std::vector<std::string> success_lines(const ServerConfig& config) {
    return {"", "Le nanoréseau est initialisé.",
            "Disquette A: (système) : " + config.system_directory,
            "Disquette B: (travail)    : " + config.work_directory, ""};
}

TEST(NetworkInitialisation, ReadsTheCountFromTheLowSixBitsOfByte27) {
    StationHarness harness({{"ONE", 1, "ONE", "BIN"},
                            {"TWO", 1, "TWO", "BIN"},
                            {"THREE", 2, "THREE", "BIN"},
                            {"FOUR", 1, "FOUR", "BIN"}});
    Bytes nr3 = read_file(harness.dir().system_dir() / "NR3.DAT");
    // 0x43 has a bit above the low six set; 0x43 & 0x3F is 3, so only ONE, TWO and THREE enter the
    // table although the file lists four.
    nr3[27] = 0x43;
    write_file(harness.dir().system_dir() / "NR3.DAT", nr3);
    EventLog log(harness.front_end());
    ASSERT_TRUE(initialise_network(harness.state(), log));
    const auto& table = harness.state().applications;
    EXPECT_EQ(table.count, 3);
    // entries[2] is built from THREE: its signature and its descriptor's second byte start with
    // 'T', its first descriptor byte is the 2 given for it, and byte 12 is zero.
    EXPECT_EQ(table.entries[2].signature[0], 'T');
    EXPECT_EQ(table.entries[2].boot_descriptor[0], 2);
    EXPECT_EQ(table.entries[2].boot_descriptor[1], 'T');
    EXPECT_EQ(table.entries[2].boot_descriptor[12], 0);
}

TEST(NetworkInitialisation, ShortFilesReadMissingBytesAs255) {
    struct Case {
        std::size_t size;
        std::uint8_t count_byte;
        int count;
    };
    // With 28 bytes, byte 27 exists and gives a count of 1; with 10 bytes it is missing, reads as
    // 255, and 255 & 0x3F gives 63, so in both cases the last entry lies past the file's end.
    for (const Case c : {Case{28, 1, 1}, Case{10, 0, 63}}) {
        TempStartDirectory dir;
        Bytes nr3(c.size, 0);
        if (c.size > 27) {
            nr3[27] = c.count_byte;
        }
        write_file(dir.system_dir() / "NR3.DAT", nr3);
        RecordingFrontEnd front_end;
        EventLog log(front_end);
        ServerState state;
        state.config = dir.config();
        ASSERT_TRUE(initialise_network(state, log));
        EXPECT_EQ(state.applications.count, c.count);
        const auto& last = state.applications.entries[static_cast<std::size_t>(c.count - 1)];
        EXPECT_TRUE(std::all_of(last.signature.begin(), last.signature.end(),
                                [](auto b) { return b == 0xFF; }));
        EXPECT_EQ(last.boot_descriptor[11], 0xFF);
        EXPECT_EQ(last.boot_descriptor[12], 0);
        EXPECT_EQ(front_end.log, success_lines(state.config));
    }
}

TEST(NetworkInitialisation, MissingNr3DatLogsTheFailureAndStartsNoCycle) {
    TempStartDirectory dir;
    RecordingFrontEnd front_end;
    Server server(front_end, dir.config());
    // A request is pending in station 1's mailbox, yet with no NR3.DAT no cycle may start to serve
    // it.
    write_file(dir.mailbox(1), request(9, 0x21));
    server.start_network();
    EXPECT_EQ(front_end.log, failure_lines(dir.config()));
    EXPECT_FALSE(front_end.cycle_running());
    // The EventLog keeps its own lines; how to try the server is a status line after them.
    ASSERT_FALSE(front_end.status_lines.empty());
    EXPECT_EQ(front_end.status_lines.back(), demo_hint_line(dir.config()));
    EXPECT_EQ(server.state().applications.count, 0);
}

// After the failure, how to make a start directory to try the server: the command to copy,
// its path quoted when it holds a space, and the directory to choose for A:.
TEST(NetworkInitialisation, TheFailureTellsHowToMakeTheDemo) {
    // on_host picks the POSIX or Windows text; the start path holds a space, so the hint quotes
    // it, and A: is the start path's a directory, not the configured system directory.
    ServerConfig config = default_config(on_host<std::string>("/srv/mes essais", "C:\\Mes essais"));
    config.system_directory = on_host<std::string>("/ailleurs/", "D:\\ailleurs\\");
    EXPECT_EQ(demo_hint_line(config, std::string(disk_tool_name)),
              on_host<std::string>(
                  "Pour un essai : quorvel-disk demo '/srv/mes essais', puis choisir "
                  "/srv/mes essais/a/ pour A:",
                  "Pour un essai : quorvel-disk.exe demo \"C:\\Mes essais\", puis choisir "
                  "C:\\Mes essais\\a\\ pour A:"));
}

TEST(NetworkInitialisation, FindsNr3DatInAnyLetterCase) {
    for (const char* name : {"nr3.dat", "NR3.DAT", "Nr3.Dat"}) {
        TempStartDirectory dir;
        write_file(dir.system_dir() / name, nr3_dat({{"APP", 1, "APP", "BIN"}}));
        RecordingFrontEnd front_end;
        Server server(front_end, dir.config());
        server.start_network();
        EXPECT_TRUE(front_end.cycle_running()) << name;
        EXPECT_EQ(server.state().applications.count, 1) << name;
    }
}

TEST(NetworkInitialisation, EmptiesTheLogicalFileTableClosingItsFiles) {
    StationHarness harness;
    write_file(harness.dir().work_dir() / "F.DAT", disk_file({1, 2, 3}));
    // Slot 4 gets an open file and a data length of 3; initialisation must close the file but
    // leave the length.
    auto& slot = harness.state().logical_files.slot(4);
    slot.file = HostFile::open((harness.dir().work_dir() / "F.DAT").string(), HostFile::Mode::read);
    slot.data_length = 3;
    ASSERT_TRUE(harness.state().logical_files.open_file(4));
    EventLog log(harness.front_end());
    ASSERT_TRUE(initialise_network(harness.state(), log));
    EXPECT_FALSE(harness.state().logical_files.open_file(4));
    EXPECT_EQ(harness.state().logical_files.slot(4).data_length, 3);
}

}  // namespace
}  // namespace quorvel::test
