// The tools take and print names outside ASCII: a start directory "Ωmega", a unit directory
// "Élèves" and host files with such names, given on their command lines, served by the real
// console through the station's mailbox.
#if defined(QUORVEL_STATION_BINARY) && defined(QUORVEL_DISK_BINARY)

#include <gtest/gtest.h>

#include "client/run_program.hpp"
#include "client/server_process.hpp"
#include "host/host_path.hpp"
#include "support/station_exchange.hpp"

namespace quorvel::test {
namespace {

using client::ProgramResult;
using client::run_program;
using client::ServerProcess;

// The UTF-8 text of a path: what the tools read on their command line and print.
std::string text(const std::filesystem::path& path) {
    return path_text(path);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The command the demo prints to copy: a start directory with a space is quoted as this host's
// shell wants it, and the server named is the one the user starts (quorvel.exe on Windows).
TEST(ToolUnicodeNames, DemoHintQuotesAStartDirectoryWithASpace) {
    const TempDirectory base;
    const std::filesystem::path start =
        base.path() / host_path("Mes Documents") / host_path("Élèves");
    const ProgramResult demo = run_program(QUORVEL_DISK_BINARY, {"demo", text(start)});
    ASSERT_EQ(demo.status, 0) << demo.err;
    const std::string quote = on_host<std::string>("'", "\"");
    const std::string quoted = quote + text(start) + quote;
    EXPECT_TRUE(contains(
        demo.out, "Start " + on_host<std::string>("quorvel-console", "quorvel.exe") + " in " +
                      quoted + ", then: quorvel-station -C " + quoted + " boot DEMO -o demo.bin\n"))
        << demo.out;
}

TEST(ToolUnicodeNames, StartAndUnitDirectoriesAndHostFilesOutsideAscii) {
    const TempDirectory base;
    const std::filesystem::path start = base.path() / host_path("Ωmega");
    const std::filesystem::path unit = start / host_path("Élèves");

    const ProgramResult demo = run_program(QUORVEL_DISK_BINARY, {"demo", text(start)});
    ASSERT_EQ(demo.status, 0) << demo.err;
    // The names come back as UTF-8 bytes on a pipe.
    EXPECT_TRUE(contains(demo.out, "created " + text(start / "a" / "NR3.DAT"))) << demo.out;
    EXPECT_TRUE(contains(demo.out, "quorvel-station -C " + text(start) + " boot")) << demo.out;

    // A disk file made by quorvel-disk in the unit directory, from a host file named outside ASCII.
    std::filesystem::create_directory(unit);
    const Bytes note{'B', 'o', 'n', 'j', 'o', 'u', 'r', 0xC9, 0x00, 0xFF};
    write_file(start / host_path("note-élève-😀.txt"), note);
    const ProgramResult wrap =
        run_program(QUORVEL_DISK_BINARY,
                    {"wrap", text(start / host_path("note-élève-😀.txt")), text(unit / "NOTE.TXT")});
    ASSERT_EQ(wrap.status, 0) << wrap.err;
    EXPECT_EQ(read_file(unit / "NOTE.TXT"), disk_file(note));

    ServerProcess server(QUORVEL_CONSOLE_BINARY, start);
    ASSERT_TRUE(server.wait_for_log_line("Le nanoréseau est initialisé."));
    server.command("b Élèves");
    ASSERT_TRUE(server.wait_for_stderr("Disquette B: " + text(unit / ""))) << server.stderr_text();

    const auto station = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"-C", text(start)});
        return run_program(QUORVEL_STATION_BINARY, args);
    };
    // Put from a host file named outside ASCII, and get back into another.
    Bytes original(3000);
    for (std::size_t i = 0; i < original.size(); ++i) {
        original[i] = static_cast<std::uint8_t>(i * 7);
    }
    const std::filesystem::path source = base.path() / host_path("Ωmega source ☃.bin");
    write_file(source, original);
    const ProgramResult put = station({"put", text(source), "B:COPIE.BIN"});
    ASSERT_EQ(put.status, 0) << put.err;
    EXPECT_EQ(put.out, text(source) + ": 3000 bytes written to B:COPIE.BIN\n");
    EXPECT_EQ(read_file(unit / "COPIE.BIN"), disk_file(original));

    const std::filesystem::path back = unit / host_path("retour «élève» 😀.bin");
    const ProgramResult got = station({"get", "b:copie.bin", "-o", text(back)});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, "B:COPIE.BIN: 3000 bytes written to " + text(back) + "\n");
    EXPECT_EQ(read_file(back), original);

    const ProgramResult note_got = station({"get", "B:NOTE.TXT", "-o", "-"});
    ASSERT_EQ(note_got.status, 0) << note_got.err;
    EXPECT_EQ(Bytes(note_got.out.begin(), note_got.out.end()), note);

    // A refusal names the file as it was typed.
    const std::filesystem::path missing = start / host_path("absent-Ω.bin");
    const ProgramResult refused = station({"put", text(missing), "B:X.BIN"});
    EXPECT_EQ(refused.status, 1);
    // (Standard error is a text stream: CR LF ends its lines on Windows.)
    EXPECT_EQ(refused.err, "quorvel-station: " + text(missing) + ": no such file" +
                               on_host<std::string>("\n", "\r\n"));
}

}  // namespace
}  // namespace quorvel::test

#endif
