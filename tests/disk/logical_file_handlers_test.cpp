// ouvfl, ouvfe, crefi, ferfi, resfi, relfi and supfi through the service cycle.
#include "disk/logical_file_handlers.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "support/disk_station.hpp"
#include "support/file_size_limit.hpp"

namespace quorvel::test {
namespace {

// Drives the logical file handlers through the harness, always as station 1, and reads the
// LogicalFileTable of the service state. Each reply starts with a byte that counts the bytes after
// it: 7 for open, create and reserve (error, logical number, type, mode and a three-byte length),
// 3 for lirfi, and 1 for ferfi (the error alone).
class LogicalFileTest : public ::testing::Test {
  protected:
    Bytes serve(const Bytes& request) { return harness_.serve(1, request); }
    // Keeps only the reply part of the mailbox once the request has been served.
    Bytes reply(const Bytes& request) { return reply_of(serve(request)); }
    // The handler's lines: what follows the "poste" line.
    std::vector<std::string> handler_lines(const Bytes& request) {
        // Drains the lines of earlier requests first. The first line that remains is the station's
        // "poste" line, so the log must hold at least that one line.
        harness_.take_log();
        serve(request);
        auto lines = harness_.take_log();
        lines.erase(lines.begin());
        return lines;
    }
    std::filesystem::path b(const std::string& name) { return harness_.dir().work_dir() / name; }
    // The table lives in the harness state, so slots set here are seen by the handlers and last
    // from one request to the next.
    LogicalFileTable& table() { return harness_.state().logical_files; }

    StationHarness harness_;
};

TEST_F(LogicalFileTest, OuvflReturnsTheHeaderFieldsAndResfiEchoesTheEndPosition) {
    // A file with 1000 data bytes and type 200 and mode 7 in its header; the log shows type 200 as
    // the signed byte -56.
    write_file(b("DATA.BIN"), disk_file(numbered(1000), 200, 7));
    EXPECT_EQ(handler_lines(file_request(task::ouvfl, 2, "DATA", "BIN")),
              (std::vector<std::string>{
                  indent + "ouvfl = ouvrir un fichier en lecture",
                  indent + "unite B, nom DATA.BIN",
                  indent + "fichier nature 1, type -56, mode 7",
                  indent + "n° logique 1, longueur 1000, erreur 0",
              }));
    const Bytes after = read_file(harness_.dir().mailbox(1));
    EXPECT_EQ(after[0], 0);
    // Error 0, number 1, type 200, mode 7, and the length 0x0003E8 = 3 × 256 + 232 = 1000 over
    // three bytes.
    EXPECT_EQ(reply_of(after), (Bytes{7, 0, 1, 200, 7, 0, 3, 232}));
    ASSERT_NE(table().open_file(1), nullptr);
    EXPECT_FALSE(table().open_file(1)->writable);

    // resfi with unit 0 logs only its name line and echoes the header it last read: 0x000468 = 4 ×
    // 256 + 104 = 1128, which is the 1000 data bytes plus the 128-byte header.
    EXPECT_EQ(handler_lines(file_request(task::resfi, 0, "ANY", "")),
              (std::vector<std::string>{indent + "resfi = réserver un fichier",
                                        indent + "unite ?, nom ANY."}));
    EXPECT_EQ(reply_of(read_file(harness_.dir().mailbox(1))), (Bytes{7, 0, 1, 200, 7, 0, 4, 104}));
}

TEST_F(LogicalFileTest, ResfiBeforeAnyHeaderWasReadEchoesZeros) {
    // No header has been read yet, so every echoed field is 0, and resfi takes no logical number.
    EXPECT_EQ(reply(file_request(task::resfi, 2, "X", "")), (Bytes{7, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(table().free_number(), 1);
}

TEST_F(LogicalFileTest, OuvfeOpensForWritingAndANegativeDataLengthIsKept) {
    Bytes file = disk_file({}, 1, 2);
    file[19] = 100;  // end position 100: data length -28
    write_file(b("NEG.DAT"), file);
    // The data length is the end position minus the 128-byte header, so it can be negative and is
    // logged that way.
    EXPECT_EQ(handler_lines(file_request(task::ouvfe, 2, "NEG", "DAT")).back(),
              indent + "n° logique 1, longueur -28, erreur 0");
    // -28 travels as the 24-bit two's complement 0xFFFFE4.
    EXPECT_EQ(reply_of(read_file(harness_.dir().mailbox(1))),
              (Bytes{7, 0, 1, 1, 2, 0xFF, 0xFF, 0xE4}));
    EXPECT_TRUE(table().open_file(1)->writable);
    // Every read of such a file is at or past its data end.
    EXPECT_EQ(reply(transfer_request(task::lirfi, 1, 0, 10)), (Bytes{3, 149, 0, 0}));
}

// A success returns the next free number, type 0, mode 0 and length 5. A failure takes no number;
// it answers 134 for a name that is missing, leaves unit B or names a directory, and 128 for units
// 0 and 3.
TEST_F(LogicalFileTest, NamesAreFoundIgnoringCaseAndConfinedToTheUnitDirectory) {
    write_file(b("lower.txt"), disk_file(numbered(5)));
    // X lies in the start directory, which "../x" on unit B must not reach.
    write_file(harness_.dir().path() / "X", disk_file(numbered(5)));
    write_file(harness_.dir().system_dir() / "ONLYA.BIN", disk_file(numbered(5)));
    std::filesystem::create_directory(b("SUB.DIR"));
    struct Case {
        Bytes request;
        std::uint8_t error;
    };
    const std::vector<Case> cases = {
        {file_request(task::ouvfl, 2, "LOWER", "TXT"), 0},
        {file_request(task::ouvfe, 2, "Lower", "Txt"), 0},
        {file_request(task::ouvfl, 1, "ONLYA", "BIN"), 0},
        {file_request(task::ouvfl, 2, "ONLYA", "BIN"), 134},  // B: has no such file
        {file_request(task::ouvfl, 2, "../x", ""), 134},
        {file_request(task::ouvfl, 2, "..", ""), 134},
        {file_request(task::ouvfe, 2, "SUB", "DIR"), 134},
        {file_request(task::ouvfl, 2, "MISSING", ""), 134},
        {file_request(task::ouvfl, 0, "LOWER", "TXT"), 128},
        {file_request(task::ouvfe, 3, "LOWER", "TXT"), 128},
    };
    for (const auto& c : cases) {
        // Read before the request: this is the number a success must return and the one a failure
        // must leave free.
        const auto number = table().free_number();
        const Bytes got = reply(c.request);
        if (c.error == 0) {
            EXPECT_EQ(got, (Bytes{7, 0, *number, 0, 0, 0, 0, 5}));
        } else {
            EXPECT_EQ(got, (Bytes{7, c.error, 0, 0, 0, 0, 0, 0}));
            EXPECT_EQ(table().free_number(), number);
        }
    }
    // A failed open still logs the file line, filled with zeros, and puts the error in the number
    // line.
    EXPECT_EQ(handler_lines(file_request(task::ouvfl, 2, "MISSING", "")),
              (std::vector<std::string>{
                  indent + "ouvfl = ouvrir un fichier en lecture",
                  indent + "unite B, nom MISSING.",
                  indent + "fichier nature 0, type 0, mode 0",
                  indent + "n° logique 0, longueur 0, erreur 134",
              }));
}

TEST_F(LogicalFileTest, NumbersAreHandedOutLowestFreeFirstAndFerfiClosesOnlyItsOwn) {
    write_file(b("SAME.BIN"), disk_file(numbered(20)));
    // The same file is opened five times and gets a new number for each open, 1 to 5.
    for (std::uint8_t n = 1; n <= 5; ++n) {
        EXPECT_EQ(reply(file_request(task::ouvfl, 2, "SAME", "BIN"))[2], n);
    }
    EXPECT_EQ(
        handler_lines(number_request(task::ferfi, 3)),
        (std::vector<std::string>{indent + "ferfi = fermer un fichier", indent + "n° logique 3"}));
    EXPECT_EQ(reply_of(read_file(harness_.dir().mailbox(1))), (Bytes{1, 0}));
    EXPECT_EQ(table().open_file(3), nullptr);
    EXPECT_NE(table().open_file(4), nullptr);
    EXPECT_EQ(table().slot(3).data_length, 20);  // kept once the slot is free
    // ferfi of a free number or of number 0 changes nothing and answers success.
    EXPECT_EQ(reply(number_request(task::ferfi, 3)), (Bytes{1, 0}));
    EXPECT_EQ(reply(number_request(task::ferfi, 0)), (Bytes{1, 0}));
    // crefi takes 3, the lowest free number, so the next open goes on at 6.
    EXPECT_EQ(reply(crefi_request(2, "NEW", "", 0, 0))[2], 3);
    EXPECT_EQ(reply(file_request(task::ouvfe, 2, "SAME", "BIN"))[2], 6);
}

TEST_F(LogicalFileTest, AFullTableAnswersErrNoSlot) {
    write_file(b("F.BIN"), disk_file(numbered(20), 4, 5));
    // Slots 1 to 254 are filled directly, so the next ouvfl takes 255 and returns F.BIN's type 4,
    // mode 5 and length 20.
    for (int n = 1; n < 255; ++n) {
        table().slot(static_cast<std::uint8_t>(n)).file =
            HostFile::open(b("F.BIN").string(), HostFile::Mode::read);
    }
    EXPECT_EQ(reply(file_request(task::ouvfl, 2, "F", "BIN")), (Bytes{7, 0, 255, 4, 5, 0, 0, 20}));
    EXPECT_EQ(handler_lines(file_request(task::ouvfl, 2, "F", "BIN")),
              (std::vector<std::string>{
                  indent + "ouvfl = ouvrir un fichier en lecture",
                  indent + "unite B, nom F.BIN",
                  indent + "fichier nature 0, type 0, mode 0",
                  indent + "n° logique 0, longueur 0, erreur 140",
              }));
    EXPECT_EQ(reply_of(read_file(harness_.dir().mailbox(1))), (Bytes{7, 140, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(reply(file_request(task::ouvfe, 2, "F", "BIN")), (Bytes{7, 140, 0, 0, 0, 0, 0, 0}));

    // crefi still returns the requested type and mode, and has rebuilt the HeaderBuffer.
    EXPECT_EQ(reply(crefi_request(2, "NEW", "BIN", 9, 8)), (Bytes{7, 140, 0, 9, 8, 0, 0, 0}));
    EXPECT_FALSE(std::filesystem::exists(b("NEW.BIN")));
    // resfi echoes the type and mode of the failed crefi and an end position of 128, a header with
    // no data, although NEW.BIN was never made.
    EXPECT_EQ(reply(file_request(task::resfi, 2, "NEW", "BIN")), (Bytes{7, 0, 1, 9, 8, 0, 0, 128}));
}

// Every number taken: the operator is told once, with the stations that hold numbers, as a
// status line; the EventLog keeps its lines and the other stations their error 140.
TEST_F(LogicalFileTest, AFullTableIsToldOnceNamingTheStationsThatHoldNumbers) {
    write_file(b("F.BIN"), disk_file(numbered(20), 4, 5));
    // Station 3 holds slots 1 to 250, set directly here. Station 7 takes 251 to 255 through the
    // handler, which shows up as "07 (5)" in the status line.
    for (int n = 1; n <= 250; ++n) {
        LogicalFile& slot = table().slot(static_cast<std::uint8_t>(n));
        slot.file = HostFile::open(b("F.BIN").string(), HostFile::Mode::read);
        slot.station = 3;
    }
    for (int n = 251; n <= 255; ++n) {
        ASSERT_EQ(reply_of(harness_.serve(7, file_request(task::ouvfl, 2, "F", "BIN")))[2], n);
    }
    // Counts the status lines that mention 255, that is, the lines telling of a full table.
    const auto full_lines = [this] {
        return std::count_if(harness_.front_end().status_lines.begin(),
                             harness_.front_end().status_lines.end(),
                             [](const std::string& line) { return line.find("255") != line.npos; });
    };
    EXPECT_EQ(full_lines(), 0);
    EXPECT_EQ(reply(file_request(task::ouvfl, 2, "F", "BIN"))[1], 140);
    // Holders are listed by two-digit station number, each with how many numbers it holds.
    EXPECT_EQ(harness_.front_end().status_lines.back(),
              "service: les 255 numéros logiques sont pris, les autres ouvertures reçoivent "
              "l'erreur 140; postes qui en tiennent: 03 (250), 07 (5)");
    EXPECT_EQ(reply(crefi_request(2, "NEW", "BIN", 9, 8))[1], 140);
    // ferfi from station 1 frees number 9 even though station 3 holds it. The next ouvfe takes 9,
    // and the one after finds the table full again.
    EXPECT_EQ(reply(number_request(task::ferfi, 9)), (Bytes{1, 0}));
    EXPECT_EQ(reply(file_request(task::ouvfe, 2, "F", "BIN"))[2], 9);
    EXPECT_EQ(reply(file_request(task::ouvfe, 2, "F", "BIN"))[1], 140);
    EXPECT_EQ(full_lines(), 1);  // once, however often it is met
    // The station list goes to status lines only, never into the event log.
    for (const std::string& line : harness_.front_end().log) {
        EXPECT_EQ(line.find("postes qui en tiennent"), std::string::npos);
    }
}

TEST_F(LogicalFileTest, CrefiWritesAFreshHeaderAndEmptiesAnExistingFile) {
    EXPECT_EQ(handler_lines(crefi_request(2, "NEW", "DAT", 5, 2)),
              (std::vector<std::string>{
                  indent + "crefi = créer un fichier",
                  indent + "unite B, nom NEW.DAT",
                  indent + "fichier nature 1, type 5, mode 2",
                  indent + "n° logique 1, longueur 0, erreur 0",
              }));
    EXPECT_EQ(reply_of(read_file(harness_.dir().mailbox(1))), (Bytes{7, 0, 1, 5, 2, 0, 0, 0}));
    // The fresh header is a fixed eight-character text and eight spaces, then nature 1, type 5 and
    // mode 2, then the end position 128 starting at byte 19, with zeros up to 128 bytes.
    Bytes fresh = {'*', 'N', 'R', 'U', 'S', 'T', 'L', '*', ' ', ' ', ' ',
                   ' ', ' ', ' ', ' ', ' ', 1,   5,   2,   128, 0,   0};
    fresh.resize(128, 0);
    EXPECT_EQ(read_file(b("NEW.DAT")), fresh);
    EXPECT_TRUE(table().open_file(1)->writable);

    // An existing file found in another case is emptied down to a fresh header.
    write_file(b("old.dat"), disk_file(numbered(3000), 1, 1));
    EXPECT_EQ(handler_lines(crefi_request(2, "OLD", "DAT", 200, 255))[2],
              indent + "fichier nature 1, type 200, mode 255");
    EXPECT_EQ(reply_of(read_file(harness_.dir().mailbox(1))), (Bytes{7, 0, 2, 200, 255, 0, 0, 0}));
    EXPECT_EQ(read_file(b("old.dat")).size(), 128u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(harness_.dir().work_dir())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "old.dat"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "OLD.DAT"), 0);

    // Unit 0 logs a file line of zeros and answers error 128.
    EXPECT_EQ(handler_lines(crefi_request(0, "BAD", "DAT", 5, 2))[2],
              indent + "fichier nature 0, type 0, mode 0");
    EXPECT_EQ(reply_of(read_file(harness_.dir().mailbox(1))), (Bytes{7, 128, 0, 0, 0, 0, 0, 0}));
}

TEST_F(LogicalFileTest, CrefiThatCannotCreateOrWriteTheHeaderTakesNoSlot) {
    std::filesystem::create_directory(b("DIR.DAT"));
    // Every failure here still echoes the requested type 3 and mode 4 but takes no logical number;
    // a directory of the same name cannot be opened as a file.
    EXPECT_EQ(reply(crefi_request(2, "DIR", "DAT", 3, 4)), (Bytes{7, 134, 0, 3, 4, 0, 0, 0}));
    EXPECT_EQ(reply(crefi_request(2, "../ESCAPE", "", 3, 4)), (Bytes{7, 134, 0, 3, 4, 0, 0, 0}));
    // The name that leaves unit B is refused before anything is made outside it.
    EXPECT_FALSE(std::filesystem::exists(harness_.dir().path() / "ESCAPE"));

#ifndef _WIN32
    // A file size limit below 128 bytes: the file is made but its header cannot be written.
    // (Windows has no per-process file-size limit.)
    const Bytes got = [&] {
        // The limit lives only inside the lambda, so only this crefi is served under it.
        const ScopedFileSizeLimit limit(100);
        return reply(crefi_request(2, "LIMIT", "DAT", 3, 4));
    }();
    EXPECT_EQ(got, (Bytes{7, 134, 0, 3, 4, 0, 0, 0}));
    EXPECT_EQ(table().free_number(), 1);
    // No file without its header is left behind.
    EXPECT_FALSE(std::filesystem::exists(b("LIMIT.DAT")));
#endif
}

#ifndef _WIN32
// Entries that are no plain file are refused at once: a FIFO is not waited on, and a dangling
// link does not create the file it names. (Windows has neither FIFOs in a directory nor links
// that a test may make without privileges.)
TEST_F(LogicalFileTest, CrefiAndOuvfeRefuseFifosAndDanglingLinks) {
    // A FIFO and a link whose target does not exist, both named like data files in unit B.
    ASSERT_EQ(::mkfifo(b("PIPE.DAT").c_str(), 0644), 0);
    const auto outside = harness_.dir().path() / "outside.dat";
    std::filesystem::create_symlink(outside, b("LINK.DAT"));
    for (const char* name : {"PIPE", "LINK"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(reply(crefi_request(2, name, "DAT", 3, 4)), (Bytes{7, 134, 0, 3, 4, 0, 0, 0}));
        EXPECT_EQ(reply(file_request(task::ouvfe, 2, name, "DAT"))[1], 134);
    }
    // Neither refusal changed the entries: the link target is still missing, the FIFO is still a
    // FIFO, and no number was taken.
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::is_fifo(b("PIPE.DAT")));
    EXPECT_EQ(table().free_number(), 1);
}
#endif

}  // namespace
}  // namespace quorvel::test
