// chbin: the whole data of a disk file into the data area.
#include "disk/binary_load.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/case_name.hpp"
#include "support/disk_station.hpp"

namespace quorvel::test {
namespace {

Bytes chbin_request(std::uint8_t unit, const std::string& name, const std::string& ext,
                    std::uint8_t load_mode = 0) {
    // Network task 9, application task 0x37. The log reads "tache application=55", and
    // "longueur=24" covers bytes up to the load mode at 23.
    Bytes bytes = request(9, 0x37);
    set_descriptor(bytes, unit, name, ext);
    bytes[23] = load_mode;
    return bytes;
}

// A disk file whose header declares end_position, whatever data follows.
Bytes with_end_position(Bytes file, std::uint32_t end_position) {
    // The end position is 24 bits, little-endian, at bytes 19 to 21: 1128 = 0x000468 is written as
    // 0x68, 0x04, 0x00.
    file[19] = static_cast<std::uint8_t>(end_position);
    file[20] = static_cast<std::uint8_t>(end_position >> 8);
    file[21] = static_cast<std::uint8_t>(end_position >> 16);
    return file;
}

class ChbinTest : public ::testing::Test {
  protected:
    Bytes load(const Bytes& request) { return harness_.serve(1, request); }
    // Unit 2 is the work directory, which the log shows as "unite B".
    std::filesystem::path b(const std::string& name) { return harness_.dir().work_dir() / name; }
    StationHarness harness_;
};

struct ChbinLengthCase {
    const char* name;
    Bytes file;
    // sent is the end position minus the 128-byte header, or 0 below 128. from_file is how many of
    // those data bytes the file really holds; the rest come as 0xFF.
    std::size_t sent;  // data bytes expected from byte 128
    std::size_t from_file;
};

class ChbinLength : public ChbinTest, public ::testing::WithParamInterface<ChbinLengthCase> {};

TEST_P(ChbinLength, SendsTheDeclaredDataLengthPaddingWhatTheFileLacksWith255) {
    const ChbinLengthCase& c = GetParam();
    write_file(b("FILE.BIN"), c.file);
    Bytes before = chbin_request(2, "FILE", "BIN");
    // The mailbox grows to 2128 bytes of 0xCC. The first 0xCC after the data shows where writing
    // stopped, and the unchanged size shows nothing was cut off.
    before.resize(128 + 2000, 0xCC);  // a longer mailbox shows where the data stops
    const Bytes after = load(before);
    EXPECT_EQ(slice(after, 64, 5), (Bytes{4, 0, 0, 0, 0}));
    ASSERT_EQ(after.size(), before.size());
    Bytes expected;
    for (std::size_t i = 0; i < c.sent; ++i) {
        // File bytes are counted from just after the 128-byte header.
        expected.push_back(i < c.from_file ? c.file[128 + i] : 0xFF);
    }
    EXPECT_EQ(slice(after, 128, c.sent), expected);
    EXPECT_EQ(after[128 + c.sent], 0xCC);
}

TEST_F(ChbinTest, HeaderBytesAShortFileLacksAreReadAsZero) {
    // Only the first ten header bytes exist. The header buffer takes them and must hold zero in
    // the other 118.
    write_file(b("FILE.BIN"), slice(disk_file({}), 0, 10));
    load(chbin_request(2, "FILE", "BIN"));
    EXPECT_EQ(harness_.state().header_buffer.bytes,
              (std::array<std::uint8_t, 128>{'*', 'N', 'R', 'U', 'S', 'T', 'L', '*', ' ', ' '}));
}

INSTANTIATE_TEST_SUITE_P(
    Chbin, ChbinLength,
    ::testing::Values(
        ChbinLengthCase{"whole file", disk_file(numbered(1000)), 1000, 1000},
        ChbinLengthCase{"end position 128", disk_file({}), 0, 0},
        ChbinLengthCase{"end position 0", with_end_position(disk_file(numbered(10)), 0), 0, 0},
        ChbinLengthCase{"end position 100", with_end_position(disk_file(numbered(10)), 100), 0, 0},
        ChbinLengthCase{"declares fewer than it holds",
                        with_end_position(disk_file(numbered(500)), 228), 100, 100},
        ChbinLengthCase{"file shorter than its end position",
                        with_end_position(disk_file(numbered(10)), 1128), 1000, 10},
        ChbinLengthCase{"file of 22 bytes", slice(with_end_position(disk_file({}), 138), 0, 22), 10,
                        0},
        ChbinLengthCase{"file of 10 bytes (missing header bytes are zero)",
                        slice(disk_file({}), 0, 10), 0, 0}),
    NamedCase());

TEST_F(ChbinTest, LoadModeChangesOnlyTheLogLine) {
    write_file(b("PROG.BIN"), disk_file(numbered(3000), 5, 9));
    std::vector<Bytes> results;
    for (const int mode : {0, 255}) {
        // Clears lines left by earlier requests, so each mode's log is compared on its own.
        harness_.take_log();
        results.push_back(load(chbin_request(2, "PROG", "BIN", static_cast<std::uint8_t>(mode))));
        EXPECT_EQ(harness_.take_log(),
                  (std::vector<std::string>{
                      "poste 01: longueur=24 - tache reseau=9 - tache application=55",
                      indent + "chbin = charger un fichier binaire",
                      indent + "unite B, nom PROG.BIN mode de chargement " + std::to_string(mode),
                  }));
    }
    // From byte 64 through the end of the data: the reply and all 3000 data bytes are identical
    // for both modes.
    EXPECT_EQ(slice(results[0], 64, 128 + 3000 - 64), slice(results[1], 64, 128 + 3000 - 64));
    EXPECT_EQ(slice(results[0], 128, 3000), numbered(3000));
}

TEST_F(ChbinTest, RefusedFilesLeaveTheDataAreaAndTheHeaderBufferAlone) {
    write_file(b("HERE.BIN"), disk_file(numbered(10)));
    // A file outside the work directory, which "../OUT" would reach if the name were not confined
    // to the unit.
    write_file(harness_.dir().path() / "OUT.BIN", disk_file(numbered(10)));
    std::filesystem::create_directory(b("SUB.BIN"));
    struct Case {
        Bytes request;
        std::uint8_t error;
    };
    // Units 0 and 3 give error 128. Missing names, directories and names that leave the unit give
    // 134.
    const std::vector<Case> cases = {
        {chbin_request(0, "HERE", "BIN"), 128},  // invalid unit, even though B: has the file
        {chbin_request(3, "HERE", "BIN"), 128},   {chbin_request(2, "MISSING", "BIN"), 134},
        {chbin_request(2, "SUB", "BIN"), 134},     // a directory
        {chbin_request(2, "../OUT", "BIN"), 134},  // outside the unit directory
        {chbin_request(2, "..", ""), 134},
    };
    // The header buffer is filled with a marker first. Byte 19, the first end-position byte, still
    // holding 0xEE shows that no refused file's header was read.
    harness_.state().header_buffer.bytes.fill(0xEE);
    for (const auto& c : cases) {
        const Bytes after = load(c.request);
        // Byte 0 cleared means the request was served even though it was refused. The mailbox
        // stays 128 bytes, since no data area is written.
        EXPECT_EQ(after[0], 0);
        EXPECT_EQ(slice(after, 64, 5), (Bytes{4, c.error, 0, 0, 0}));
        EXPECT_EQ(after.size(), 128u);
    }
    EXPECT_EQ(harness_.state().header_buffer.bytes[19], 0xEE);
}

TEST_F(ChbinTest, FindsAHostFileWrittenInLowerCase) {
    write_file(b("lower.bin"), disk_file(numbered(40)));
    // The station's upper-case name must find the lower-case host file.
    const Bytes after = load(chbin_request(2, "LOWER", "BIN"));
    EXPECT_EQ(slice(after, 64, 5), (Bytes{4, 0, 0, 0, 0}));
    EXPECT_EQ(slice(after, 128, 40), numbered(40));
}

TEST_F(ChbinTest, TheLargestEndPositionSendsEveryByteOfASparseFile) {
    // 0xFFFFFF = 16777215 gives 16777087 data bytes, so the mailbox grows to exactly 16777215
    // bytes.
    constexpr std::size_t end_position = 0xFFFFFF;
    {
        std::ofstream out(b("HUGE.BIN"), std::ios::binary);
        const Bytes head = with_end_position(disk_file(numbered(100)), end_position);
        out.write(reinterpret_cast<const char*>(head.data()),
                  static_cast<std::streamsize>(head.size()));
    }
    // Resizing leaves zeros after the 100 numbered bytes. The file ends 5 bytes before its end
    // position, so those 5 data bytes must come as 255.
    std::filesystem::resize_file(b("HUGE.BIN"), end_position - 5);  // the last 5 bytes missing
    {
        std::fstream out(b("HUGE.BIN"), std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(end_position - 6));
        // 0x42 is the last byte the file holds, at offset end_position - 6.
        out.put('\x42');
    }
    write_file(harness_.dir().mailbox(1), chbin_request(2, "HUGE", "BIN"));
    harness_.run_until_visited(1);
    // Read in pieces: the mailbox is 16 MB.
    const auto piece = [&](std::size_t from, std::size_t count) {
        Bytes bytes(count);
        std::ifstream in(harness_.dir().mailbox(1), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
        return bytes;
    };
    ASSERT_EQ(std::filesystem::file_size(harness_.dir().mailbox(1)), end_position);
    EXPECT_EQ(piece(64, 5), (Bytes{4, 0, 0, 0, 0}));
    EXPECT_EQ(piece(128, 100), numbered(100));
    EXPECT_EQ(piece(228, 1), Bytes{0});  // the hole
    // Offsets end-7 to end-1: a zero from the hole, the file's last byte 0x42, then five 255 bytes
    // of padding.
    EXPECT_EQ(piece(end_position - 7, 7), (Bytes{0, 0x42, 255, 255, 255, 255, 255}));
}

}  // namespace
}  // namespace quorvel::test
