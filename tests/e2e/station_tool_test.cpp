// quorvel-station against the real quorvel-console, in a start directory made by quorvel-disk.
#ifdef QUORVEL_STATION_BINARY

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <ctime>
#include <regex>
#include <thread>

#include "client/run_program.hpp"
#include "client/server_process.hpp"
#include "host/local_time.hpp"
#include "support/station_exchange.hpp"
#include "text/command_text.hpp"

namespace quorvel::test {
namespace {

using client::ProgramResult;
using client::run_program;
using client::ServerProcess;

#ifndef _WIN32
std::string text_of_file(const std::string& path) {
    const Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}
#endif
std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
Bytes bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
// The data of an emulated disk file: what follows its 128-byte header.
Bytes data_of(const Bytes& disk_file) {
    // The caller must pass at least the 128 header bytes; the result is the rest, so a header-only
    // file gives an empty Bytes.
    return Bytes(disk_file.begin() + 128, disk_file.end());
}

class StationToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // quorvel-disk demo fills the start directory with the files these tests read: A:DEMO.BIN,
        // A:FICHES.DAT and A:LISEZMOI.TXT.
        const ProgramResult demo = run_program(QUORVEL_DISK_BINARY, {"demo", dir_.path().string()});
        ASSERT_EQ(demo.status, 0) << demo.err;
        // The server is made only after demo succeeded, which is why it sits behind a unique_ptr
        // rather than being a plain member built before SetUp runs.
        server_ = std::make_unique<ServerProcess>(QUORVEL_CONSOLE_BINARY, dir_.path());
        // Requests are posted only after this line is logged; a failed ASSERT here stops the test
        // before its body runs.
        ASSERT_TRUE(server_->wait_for_log_line("Le nanoréseau est initialisé."));
    }

    ProgramResult station(std::vector<std::string> args, const std::string& input = "") {
        // Every command is pointed at this test's start directory by putting -C first; args is
        // taken by value, so the caller's vector is left as it was.
        args.insert(args.begin(), {"-C", dir_.path().string()});
        return run_program(QUORVEL_STATION_BINARY, args, input);
    }
    // Runs a command that must fail with a reply error; returns its stderr.
    std::string station_error(const std::vector<std::string>& args) {
        const ProgramResult result = station(args);
        // Status 1 is the tool's answer to a reply error; the tests below use 2 for a refused
        // command line and 3 for no answer.
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        return result.err;
    }
    // A host path in the start directory itself, outside the A: and B: unit directories, for files
    // the tool reads or writes on the host side.
    std::string host(const std::string& name) const { return (dir_.path() / name).string(); }

    TempStartDirectory dir_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(StationToolTest, BootLoadsTheApplicationsBootFileAndSystemLoadsItAgain) {
    const Bytes program = data_of(read_file(dir_.system_dir() / "DEMO.BIN"));
    // Station 4 boots DEMO; the system command on the same station must then return the same
    // program bytes, so the server keeps what that station booted.
    const ProgramResult boot = station({"-s", "4", "boot", "DEMO", "-o", host("boot.bin")});
    ASSERT_EQ(boot.status, 0) << boot.err;
    EXPECT_EQ(read_file(host("boot.bin")), program);
    EXPECT_NE(boot.out.find("A:DEMO.BIN"), std::string::npos);

    const ProgramResult again = station({"-s", "4", "system"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(bytes(again.out), program);

    EXPECT_NE(station_error({"boot", "NOSUCHAPP"}).find("no application"), std::string::npos);
    // A 33-character application name is refused by the tool itself as bad usage, before any
    // request reaches the server.
    EXPECT_EQ(station({"boot", std::string(33, 'X')}).status, 2);
}

TEST_F(StationToolTest, LoadSendsTheDeclaredDataOfAnyFile) {
    const ProgramResult load = station({"load", "A:DEMO.BIN", "-m", "255"});
    ASSERT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(bytes(load.out), data_of(read_file(dir_.system_dir() / "DEMO.BIN")));

    // A file without data: nothing at all from byte 128.
    write_file(dir_.work_dir() / "EMPTY.BIN", disk_file({}));
    const ProgramResult empty = station({"load", "B:EMPTY.BIN"});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_TRUE(empty.out.empty());

    EXPECT_NE(station_error({"load", "A:MISSING.BIN"}).find("ERR_NOT_FOUND (134)"),
              std::string::npos);
    // The 11-character name part is refused locally, with status 2, like the long boot name above.
    EXPECT_EQ(station({"load", "A:TOOLONGNAME.BIN"}).status, 2);

    // The same load as a raw request for unit 3: the reply and its error by name.
    const ProgramResult raw = station({"raw", "18 00 09 37 00 00 00 00 00 00 00 03 44 45 4d 4f"});
    EXPECT_EQ(raw.status, 1);
    // Even when the reply carries an error, the reply bytes and the data count are still printed
    // on standard output.
    EXPECT_EQ(raw.out, "reply: 04 80 00 00 00\ndata: 0 bytes\n");
    EXPECT_NE(raw.err.find("ERR_UNIT (128)"), std::string::npos);
}

TEST_F(StationToolTest, PutAndGetCarryA100KilobyteFileExactly) {
    Bytes original(100 * 1024);
    for (std::size_t i = 0; i < original.size(); ++i) {
        // Bytes follow i*131 with the block index i>>9 XORed in, so 256-byte runs do not repeat:
        // i=1 gives 131, i=2 gives 6 (262 cut to 8 bits), i=512 gives 1, so a block that is lost,
        // doubled or reordered changes the file.
        original[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 9));
    }
    write_file(host("original.bin"), original);

    const ProgramResult put =
        station({"put", host("original.bin"), "B:BIG.DAT", "--type", "2", "--mode", "3"});
    ASSERT_EQ(put.status, 0) << put.err;
    // The disk file must be exactly the host bytes behind a header carrying type 2 and mode 3 from
    // --type and --mode.
    EXPECT_EQ(read_file(dir_.work_dir() / "BIG.DAT"), disk_file(original, 2, 3));

    const ProgramResult get = station({"get", "B:BIG.DAT", "-o", host("back.bin")});
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(read_file(host("back.bin")), original);

    EXPECT_NE(station_error({"get", "B:NOSUCH.DAT"}).find("ERR_NOT_FOUND"), std::string::npos);
    // A host file that does not exist fails the put with status 1, and the next line checks that
    // no disk file was left behind.
    EXPECT_EQ(station({"put", host("missing.bin"), "B:X.DAT"}).status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_.work_dir() / "X.DAT"));
    // Without a work directory the server cannot create the file.
    std::filesystem::remove_all(dir_.work_dir());
    // With the B: directory gone, the create request named crefi fails with ERR_NOT_FOUND, and the
    // error names both the request and the disk file.
    EXPECT_NE(station_error({"put", host("original.bin"), "B:BIG.DAT"})
                  .find("crefi B:BIG.DAT: "
                        "ERR_NOT_FOUND"),
              std::string::npos);
}

TEST_F(StationToolTest, CatListsAHundredFilesWithTheirSizesAndDates) {
    for (int i = 0; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.DAT", i);
        // File i holds i bytes, so the size column equals the number in the name: F000.DAT is
        // empty and F099.DAT holds 99 bytes.
        write_file(dir_.work_dir() / name, Bytes(static_cast<std::size_t>(i), 0));
    }
    const ProgramResult all = station({"cat", "B:", "--buffer", "512"});
    ASSERT_EQ(all.status, 0) << all.err;
    const std::tm now = local_calendar_time(std::time(nullptr)).value();
    char today[16];
    std::strftime(today, sizeof today, "%d/%m/%Y", &now);
    int lines = 0;
    for (int i = 0; i < 100; ++i) {
        char line[64];
        // For i=7 the expected line is F007.DAT, five spaces, the size 7 right-aligned in eight
        // columns, two spaces and today's date as dd/mm/yyyy.
        std::snprintf(line, sizeof line, "F%03d.DAT     %8d  %s\n", i, i, today);
        EXPECT_NE(all.out.find(line), std::string::npos) << line;
    }
    for (const char c : all.out) {
        lines += c == '\n';
    }
    // Exactly 100 newlines means the listing has one line per file and no header or total line.
    EXPECT_EQ(lines, 100);

    const ProgramResult filtered = station({"cat", "B:", "F01*"});
    ASSERT_EQ(filtered.status, 0) << filtered.err;
    // F01* matches F010.DAT to F019.DAT: ten lines.
    EXPECT_EQ(std::count(filtered.out.begin(), filtered.out.end(), '\n'), 10);

    EXPECT_NE(station_error({"cat", "B:", "NOMATCH*"}).find("ERR_NOT_FOUND"), std::string::npos);
    // A 16-byte buffer is too small for the A: listing, and the server's error is reported with
    // status 1.
    EXPECT_NE(station_error({"cat", "A:", "--buffer", "16"}).find("ERR_BUFFER_TOO_SMALL"),
              std::string::npos);
}

#ifndef _WIN32
// Names the server lists are shown as its EventLog shows them: an escape sequence does not
// colour the terminal, and bytes from 0x80 are the Windows-1252 characters a station writes.
TEST_F(StationToolTest, CatShowsNamesWithoutObeyingThem) {
    // One name holds an ESC control sequence and the other bytes 0xE9, as a station may write
    // them.
    write_file(dir_.work_dir() / "\x1b[31mX.BIN", Bytes(3, 0));
    write_file(dir_.work_dir() / "\xe9T\xe9.DAT", Bytes(4, 0));
    const ProgramResult listed = station({"cat", "B:"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.find('\x1b'), std::string::npos) << listed.out;
    // The ESC byte is printed as the four characters \x1b, so the listing cannot change the
    // terminal's colours.
    EXPECT_NE(listed.out.find("\\x1b[31mX.BIN        3  "), std::string::npos) << listed.out;
    // Each byte 0xE9 comes out as the two-byte UTF-8 form of its Windows-1252 character.
    EXPECT_NE(listed.out.find("\xc3\xa9T\xc3\xa9.DAT"), std::string::npos) << listed.out;
    // Two lines for two files: neither odd name splits a line or is dropped.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 2) << listed.out;
}
#endif

TEST_F(StationToolTest, RecordDeliversTheBytesOfOneRecord) {
    const ProgramResult whole = station({"record", "A:FICHES.DAT", "3"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    // quorvel-disk reads the same record straight from the host file, giving the bytes the station
    // tool must match.
    const ProgramResult reference = run_program(
        QUORVEL_DISK_BINARY, {"record", "get", (dir_.system_dir() / "FICHES.DAT").string(), "3"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    // The record must be longer than 512 bytes, so the slice at offset 500 of length 100 below
    // crosses byte 512.
    EXPECT_GT(whole.out.size(), 512u);
    EXPECT_EQ(whole.out, reference.out);

    const ProgramResult part =
        station({"record", "A:FICHES.DAT", "3", "--offset", "500", "--length", "100"});
    ASSERT_EQ(part.status, 0) << part.err;
    EXPECT_EQ(part.out, reference.out.substr(500, 100));

    // FICHES.DAT has no record 9, and the error is named with its code, 181.
    EXPECT_NE(station_error({"record", "A:FICHES.DAT", "9"}).find("ERR_NO_RECORD (181)"),
              std::string::npos);
    // DEMO.BIN is not a record file, so asking it for a record fails by name.
    EXPECT_NE(station_error({"record", "A:DEMO.BIN", "1"}).find("ERR_NOT_RECORD_FILE"),
              std::string::npos);
}

TEST_F(StationToolTest, PrintAppendsTextAndStandardInputUnchanged) {
    ASSERT_EQ(station({"print", "Bonjour"}).status, 0);
    // The length 7 is needed because the text holds a NUL, which would end a string built from a
    // char pointer alone.
    const std::string raw("a\0b\r\n\x1a\xff", 7);
    ASSERT_EQ(station({"print", "-"}, raw).status, 0);
    // Both prints go to the same printer file in order: the argument text gains a newline, while
    // standard input is appended byte for byte, CR, 0x1A and 0xFF included.
    EXPECT_EQ(text(read_file(dir_.path() / "quorvelprinter.txt")), "Bonjour\n" + raw);
}

TEST_F(StationToolTest, PrintReportsAPrinterThatCannotBeOpened) {
    // A directory at the printer file's name makes the server's open fail, which the tool reports
    // as ERR_PRINTER (167).
    std::filesystem::create_directory(dir_.path() / "quorvelprinter.txt");
    EXPECT_NE(station_error({"print", "x"}).find("ERR_PRINTER (167)"), std::string::npos);
}

TEST_F(StationToolTest, DateSysinfAndClear) {
    const ProgramResult date = station({"date"});
    ASSERT_EQ(date.status, 0) << date.err;
    // The date is printed as dd/mm/yyyy hh:mm:ss and one newline.
    EXPECT_TRUE(std::regex_match(date.out, std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\n)")))
        << date.out;

    const ProgramResult sysinf = station({"sysinf"});
    EXPECT_EQ(sysinf.status, 0) << sysinf.err;
    EXPECT_EQ(sysinf.out, "3 3 0 0 3 0\n");

    EXPECT_EQ(station({"clear"}).status, 0);
}

TEST_F(StationToolTest, KodostAndRawRequests) {
    EXPECT_EQ(station({"kodost"}).status, 0);

    // An application task code without a command: the one-byte reply 1, 0.
    const ProgramResult raw = station({"-s", "31", "raw", "04 00 09 21"});
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(raw.out, "reply: 01 00\ndata: 0 bytes\n");
    EXPECT_EQ(station({"raw", "00 00 09 21"}).status, 2);
}

// Names and filters go in upper case, as a station sends them; - is standard input for put and
// standard output for get.
TEST_F(StationToolTest, LowerCaseNamesAndFiltersAndStandardStreams) {
    const ProgramResult listed = station({"cat", "a:", "*.txt"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // rfind at position 0 tests that the output begins with LISEZMOI.TXT, so the lower-case unit
    // and filter were upper-cased before they were sent.
    EXPECT_EQ(listed.out.rfind("LISEZMOI.TXT ", 0), 0u) << listed.out;

    const std::string text = "de l'entree standard\n";
    const ProgramResult put = station({"put", "-", "b:copie.txt"}, text);
    ASSERT_EQ(put.status, 0) << put.err;
    // The name is stored in upper case, and the data sits behind the default header.
    EXPECT_EQ(read_file(dir_.work_dir() / "COPIE.TXT"), disk_file(bytes(text)));

    // Mixed case finds the same file, and -o - sends the data to standard output.
    const ProgramResult got = station({"get", "B:Copie.Txt", "-o", "-"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, text);
}

// An output that is a FIFO is written through.
TEST_F(StationToolTest, GetWritesThroughAFifo) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFO in the file system";
#else
    const std::string text = "par un tube\n";
    ASSERT_EQ(station({"put", "-", "b:copie.txt"}, text).status, 0);
    const std::string pipe = host("pipe");
    // Opening a FIFO for writing blocks until a reader opens it, so the reader thread is started
    // before the tool runs, or the get would never return.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::thread reader([&] { EXPECT_EQ(text_of_file(pipe), text); });
    const ProgramResult through = station({"get", "B:COPIE.TXT", "-o", pipe});
    reader.join();
    EXPECT_EQ(through.status, 0) << through.err;
    // After the get the path is still a FIFO: the tool wrote through it instead of putting a
    // regular file in its place.
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
#endif
}

TEST(StationToolWithoutServer, TimesOutWithStatus3) {
    TempStartDirectory dir;
    // With no server, a 0.2-second timeout ends the command with status 3 and a no-answer message.
    const ProgramResult result = run_program(
        QUORVEL_STATION_BINARY, {"-C", dir.path().string(), "--timeout", "0.2", "date"});
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.err.find("no answer"), std::string::npos);
}

// No answer: a start directory whose NR3.DAT cannot be read gets another hint than one where
// the server is just not running.
TEST(StationToolWithoutServer, NoAnswerHintTellsAMissingNr3DatFromNoServer) {
    TempStartDirectory dir;
    const auto date = [&] {
        return run_program(QUORVEL_STATION_BINARY,
                           {"-C", dir.path().string(), "--timeout", "0.2", "date"});
    };
    // Without NR3.DAT the hint asks whether NR3.DAT is readable and names the lower-case nr3.dat
    // path under the system directory.
    const ProgramResult without_nr3 = date();
    EXPECT_EQ(without_nr3.status, 3);
    EXPECT_NE(without_nr3.err.find("is its NR3.DAT readable? " +
                                   (dir.system_dir() / "nr3.dat").string() + " cannot be read"),
              std::string::npos)
        << without_nr3.err;

    // Once NR3.DAT exists, the same timeout gives the other hint: whether the server program runs
    // in this start directory.
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({{"DEMO", 1, "DEMO", "BIN"}}));
    const ProgramResult not_running = date();
    EXPECT_EQ(not_running.status, 3);
    // The server the user starts: quorvel.exe from the Start menu on Windows.
    EXPECT_NE(not_running.err.find("is " + std::string(server_program_name) + " running in " +
                                   dir.path().string() + "?"),
              std::string::npos)
        << not_running.err;
}

// Each refusal of the command line names what was typed and what is expected.
TEST(StationToolWithoutServer, RefusalsNameWhatWasTypedAndWhatIsExpected) {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({{"DEMO", 1, "DEMO", "BIN"}}));
    // The system directory holds NR3.DAT and no quorvel.ini, so -C on it is refused as a floppy
    // directory.
    const std::string unit = dir.system_dir().string();
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"get", "LISEZMOI.TXT"},
         "'LISEZMOI.TXT': no unit; a disk file is named A:NAME.EXT or B:NAME.EXT"},
        {{"get", "demo/a/LISEZMOI.TXT"}, "'demo/a/LISEZMOI.TXT': a host path"},
        {{"get", "A:../../etc/passwd"}, "'A:../../etc/passwd': a host path"},
        {{"put", "x", "A:PROGRAMME.BIN"}, "the name 'PROGRAMME' has more than 8 characters"},
        {{"-s", "abc", "date"}, "'abc': a station is a number from 1 to 31"},
        {{"-s", "32", "date"}, "'32': a station is a number from 1 to 31"},
        {{"--timeout", "0", "date"}, "'0': the timeout is a number of seconds from 0.001"},
        {{"--timeout", "ten", "date"}, "'ten': the timeout is a number of seconds"},
        {{"-C", unit, "date"},
         "holds NR3.DAT and no quorvel.ini: a floppy directory (A:), not a start directory"},
        {{"-C", (dir.path() / "none").string(), "date"}, "no such directory"},
        {{"cat", "C:"}, "'C:': the unit is A: or B:"},
    };
    // Each case must be refused as bad usage, name its message, and keep the whole error under 300
    // bytes; every case has at least two arguments, so args[1] exists.
    for (const auto& [args, message] : cases) {
        const ProgramResult result = run_program(QUORVEL_STATION_BINARY, args);
        EXPECT_EQ(result.status, 2) << args[0] << " " << args[1];
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
        EXPECT_LT(result.err.size(), 300u) << result.err;
    }
    // Nothing was created in the unit directory.
    EXPECT_FALSE(std::filesystem::exists(dir.system_dir() / "p01.nr3"));
}

TEST(StationToolWithoutServer, PrintHelpTellsOfStandardInputAndCharactersOutsideAscii) {
    const ProgramResult help = run_program(QUORVEL_STATION_BINARY, {"print", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* part :
         {"Without TEXT (or with -), standard input", "Ctrl-D", "outside ASCII"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
    }
    const ProgramResult top = run_program(QUORVEL_STATION_BINARY, {"--help"});
    EXPECT_NE(top.out.find("turned into upper case"), std::string::npos) << top.out;
}

TEST(StationToolWithoutServer, EveryCommandHasHelpAndBadUsageIsStatus2) {
    for (const char* command : {"boot", "system", "kodost", "load", "get", "put", "cat", "record",
                                "print", "date", "sysinf", "clear", "raw"}) {
        const ProgramResult help = run_program(QUORVEL_STATION_BINARY, {command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_NE(help.out.find("Usage"), std::string::npos) << command;
    }
    // Running the tool with no arguments at all is bad usage, with status 2.
    EXPECT_EQ(run_program(QUORVEL_STATION_BINARY, {}).status, 2);
    EXPECT_EQ(run_program(QUORVEL_STATION_BINARY, {"-s", "32", "date"}).status, 2);
    EXPECT_EQ(run_program(QUORVEL_STATION_BINARY, {"get", "C:X.DAT"}).status, 2);
}

}  // namespace
}  // namespace quorvel::test

#else

#include <gtest/gtest.h>

// Without CLI11 the tool is not built: the loss shows as a skipped test.
TEST(StationTool, NeedsTheTool) {
    // A build without the tool reports one skipped test here rather than a test binary that runs
    // nothing.
    GTEST_SKIP() << "quorvel-station is not built (CLI11 was not found)";
}

#endif  // QUORVEL_STATION_BINARY
