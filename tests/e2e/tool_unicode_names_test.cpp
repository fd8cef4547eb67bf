// The tools take and print names outside ASCII: a start directory "Ωmega", a unit directory
// "Élèves" and host files with such names, given on their command lines, served by the real
// console through the station's mailbox.
#if defined(QUORVEL_STATION_BINARY) && defined(QUORVEL_DISK_BINARY)

#include <gtest/gtest.h>

#include "client/run_program.hpp"
#include "client/server_process.hpp"
#include "host/host_path.hpp"
#include "support/station_exchange.hpp"
#include "text/command_text.hpp"
#include "text/station_charset.hpp"
#include "text/station_text.hpp"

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

// From a folder PATH does not name (the zip's, an install without the PATH option), the hint
// names the station tool by its full path, quoted, so that the command runs as it is copied.
TEST(ToolUnicodeNames, DemoHintNamesAToolOffPathByItsFullPath) {
    const TempDirectory base;
    const std::filesystem::path folder = base.path() / host_path("Mes outils Été");
    std::filesystem::create_directories(folder);
    const std::filesystem::path disk = folder / host_path(std::string(disk_tool_name));
    const std::filesystem::path station = folder / host_path(std::string(station_tool_name));
    std::filesystem::copy_file(host_path(QUORVEL_DISK_BINARY), disk);
    std::filesystem::copy_file(host_path(QUORVEL_STATION_BINARY), station);
    const std::filesystem::path start = base.path() / "essai";
    const ProgramResult demo = run_program(text(disk), {"demo", text(start)});
    ASSERT_EQ(demo.status, 0) << demo.err;
    EXPECT_TRUE(contains(demo.out, ", then: " + command_argument(text(station)) + " -C " +
                                       command_argument(text(start)) + " boot DEMO"))
        << demo.out;
    // The copied command runs as it stands (here without a shell: the path itself).
    const ProgramResult version = run_program(text(station), {"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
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

// One character set both ways: names typed as UTF-8 (UTF-16 on Windows) go through put, the
// server, cat and get, and come back as they were typed; the host file holds the characters
// (a file manager shows "CAFÉ.TXT"); a character the set cannot write is refused by name.
TEST(ToolUnicodeNames, StationNamesGoThroughTheToolsAndTheServerAsTyped) {
    const TempDirectory base;
    const std::filesystem::path start = base.path() / "start";
    ASSERT_EQ(run_program(QUORVEL_DISK_BINARY, {"demo", text(start)}).status, 0);
    ServerProcess server(QUORVEL_CONSOLE_BINARY, start);
    ASSERT_TRUE(server.wait_for_log_line("Le nanoréseau est initialisé."));
    const auto station = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"-C", text(start)});
        return run_program(QUORVEL_STATION_BINARY, args);
    };

    // Each typed name, and the host name its file gets.
    std::vector<std::pair<std::string, std::string>> names{
        {"CAF\u00c9.TXT", "CAF\u00c9.TXT"},
        {"\u00c9L\u00c9MENTS.TXT", "\u00c9L\u00c9MENTS.TXT"},
        {"D\u00c9J\u00c0.TXT", "D\u00c9J\u00c0.TXT"},
        {"\u20acURO.TXT", "\u20acURO.TXT"},
    };
    // Every byte from 0x80, eight to a name, typed as the tools print it. A name takes one byte
    // of each column of 16 ("À" and "à" go in one name), so that no two names differ only in
    // letter case, which a Windows file system does not tell apart.
    for (int first = 0x80; first < 0x90; ++first) {
        std::string typed;
        std::string host;
        for (int byte = first; byte < 0x100; byte += 16) {
            const std::string one(1, static_cast<char>(byte));
            typed += station_text(one);
            host += utf8_of_station_bytes(one);
        }
        names.emplace_back(typed + ".BIN", host + ".BIN");
    }
    const std::filesystem::path source = base.path() / "source.bin";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& [typed, host_name] = names[i];
        write_file(source, Bytes(10 + i, static_cast<std::uint8_t>(i)));
        const ProgramResult put = station({"put", text(source), "B:" + typed});
        ASSERT_EQ(put.status, 0) << typed << ": " << put.err;
        EXPECT_EQ(put.out, text(source) + ": " + std::to_string(10 + i) +
                               " bytes written to B:" + typed + "\n");
        EXPECT_TRUE(std::filesystem::exists(start / "b" / host_path(host_name))) << host_name;
    }
    const ProgramResult listed = station({"cat", "B:"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& typed = names[i].first;
        EXPECT_TRUE(contains(listed.out, typed + " ")) << typed << " in\n" << listed.out;
        const ProgramResult got = station({"get", "B:" + typed, "-o", "-"});
        ASSERT_EQ(got.status, 0) << typed << ": " << got.err;
        EXPECT_EQ(Bytes(got.out.begin(), got.out.end()),
                  Bytes(10 + i, static_cast<std::uint8_t>(i)))
            << typed;
    }

    const ProgramResult refused = station({"put", text(source), "B:\u03a9MEGA.TXT"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(contains(refused.err, "'\u03a9' (U+03A9) has no station form")) << refused.err;

    // A file a user names on the host in lower case is listed and read by what cat shows.
    write_file(start / "b" / host_path("caf\u00e9.dat"), disk_file(Bytes{7, 7}));
    const ProgramResult again = station({"cat", "B:"});
    EXPECT_TRUE(contains(again.out, "caf\u00e9.dat ")) << again.out;
    const ProgramResult lower = station({"get", "B:caf\u00e9.dat", "-o", "-"});
    ASSERT_EQ(lower.status, 0) << lower.err;
    EXPECT_EQ(lower.out, std::string(2, '\x07'));
}

#ifndef _WIN32
// A name an earlier version stored as the station's raw bytes (no UTF-8) is still listed by
// them, shown in the one character set, and read back by what cat shows.
TEST(ToolUnicodeNames, AFormerRawByteNameIsStillListedAndRead) {
    const TempDirectory base;
    const std::filesystem::path start = base.path() / "start";
    ASSERT_EQ(run_program(QUORVEL_DISK_BINARY, {"demo", text(start)}).status, 0);
    write_file(start / "b" / "OLD\xC9.TXT", disk_file(Bytes{1, 2, 3}));
    ServerProcess server(QUORVEL_CONSOLE_BINARY, start);
    ASSERT_TRUE(server.wait_for_log_line("Le nanoréseau est initialisé."));
    const auto station = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"-C", text(start)});
        return run_program(QUORVEL_STATION_BINARY, args);
    };
    const ProgramResult listed = station({"cat", "B:"});
    EXPECT_TRUE(contains(listed.out, "OLD\u00c9.TXT ")) << listed.out;
    const ProgramResult got = station({"get", "B:OLD\u00c9.TXT", "-o", "-"});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, std::string("\x01\x02\x03"));
}
#endif

}  // namespace
}  // namespace quorvel::test

#endif
