/*
 * Checks how the twelve-byte descriptor field of a station request (a unit byte, eight name bytes,
 * three extension bytes) becomes a FileDescriptor, and how that descriptor resolves to host paths.
 * The fixture writes the request bytes to station 1's mailbox in a temporary start directory and
 * reads the field back the way the handlers do, so decoding is tested through the same mailbox
 * path. Unit 1 resolves to the system directory, unit 2 to the work directory, and any other unit
 * to no directory. The later tests find existing files and choose creation paths from decoded
 * descriptors, and check that no name leaves its unit directory.
 */
#include "disk/file_descriptor.hpp"

#include <gtest/gtest.h>

#include "support/temp_directory.hpp"

namespace quorvel::test {
namespace {

class FileDescriptorTest : public ::testing::Test {
  protected:
    // Puts UNIT, NAME and EXT into a fresh request and decodes it through the mailbox, so every
    // case follows the same read path as a served request.
    FileDescriptor decode(std::uint8_t unit, const std::string& name, const std::string& ext) {
        Bytes bytes = request(9, 0x24);
        set_descriptor(bytes, unit, name, ext);
        return decode_raw(bytes);
    }
    // Writes the bytes as the whole mailbox file, which lets a test hand over a request shorter
    // than the descriptor field.
    FileDescriptor decode_raw(const Bytes& bytes) {
        write_file(dir_.mailbox(1), bytes);
        auto mailbox = StationMailbox::open(dir_.mailbox(1).string());
        return decode_file_descriptor(read_descriptor_field(*mailbox), dir_.config());
    }
    // The directory texts of units A and B; expected paths are built by appending a host name
    // straight onto them.
    std::string a() const { return dir_.config().system_directory; }
    std::string b() const { return dir_.config().work_directory; }
    TempStartDirectory dir_;
};

TEST_F(FileDescriptorTest, DirectoryNameAndDescriptorLine) {
    struct Case {
        std::uint8_t unit;
        std::string name, ext;
        std::string name_and_ext;  // as cut: up to the first space of each part
        std::string line;
    };
    // Each part is cut at its first space, so "AB CD" gives "AB" and the extension "B A" gives
    // "B". The full stop is always in the line, even when a part is empty, and units 0 and 3 show
    // "?" and get no directory.
    const std::vector<Case> cases = {
        {1, "MENU", "BAS", "MENU.BAS", "unite A, nom MENU.BAS"},
        {2, "AB CD", "TXT", "AB.TXT", "unite B, nom AB.TXT"},
        {2, "DATA", "", "DATA.", "unite B, nom DATA."},
        {2, "ABCDEFGH", "B A", "ABCDEFGH.B", "unite B, nom ABCDEFGH.B"},
        {2, "", "BAS", ".BAS", "unite B, nom .BAS"},
        {0, "MENU", "BAS", "MENU.BAS", "unite ?, nom MENU.BAS"},
        {3, "MENU", "BAS", "MENU.BAS", "unite ?, nom MENU.BAS"},
        // The host path takes the bytes as they are; the log line shows them safely.
        {2, "A\nB\x1b", "\xe9\x7f", "A\nB\x1b.\xe9\x7f", "unite B, nom A\\x0aB\\x1b.é\\x7f"},
    };
    for (const auto& c : cases) {
        const FileDescriptor file = decode(c.unit, c.name, c.ext);
        EXPECT_EQ(file.directory, c.unit == 1 ? a() : c.unit == 2 ? b() : "") << c.line;
        EXPECT_EQ(file.valid_unit(), c.unit == 1 || c.unit == 2) << c.line;
        EXPECT_EQ(file.name + "." + file.extension, c.name_and_ext) << c.line;
        EXPECT_EQ(file.descriptor_line, c.line);
    }
}

// Decoded straight from a DescriptorField, with no mailbox: the space cuts the name to "DATA", and
// the zero ends the extension after "TX".
TEST_F(FileDescriptorTest, DecodesFromTheTwelveBytesAlone) {
    const DescriptorField field{2, 'D', 'A', 'T', 'A', ' ', 'X', 'Y', 'Z', 'T', 'X', 0};
    const FileDescriptor file = decode_file_descriptor(field, dir_.config());
    EXPECT_EQ(file.unit_letter, 'B');
    EXPECT_EQ(file.directory, b());
    EXPECT_EQ(file.name, "DATA");
    EXPECT_EQ(file.extension, "TX");
    EXPECT_EQ(file.descriptor_line, "unite B, nom DATA.TX");
}

TEST_F(FileDescriptorTest, ZeroByteEndsTheNameAndBytesPastTheEndRead255) {
    Bytes bytes = request(9, 0x24);
    set_descriptor(bytes, 1, "AB", "X");
    // The unit sits at byte 11 and the name starts at byte 12, so byte 14 is the third name byte,
    // and a zero there ends the name after "AB".
    bytes[14] = 0;
    EXPECT_EQ(decode_raw(bytes).name, "AB");
    // This 13-byte request holds only the unit and the first name byte. Every missing byte reads
    // as 0xFF, which is neither a space nor a zero, so it stays in both the name and the
    // extension.
    Bytes short_request(13, 0);
    short_request[0] = 1;
    short_request[11] = 2;
    short_request[12] = 'Q';
    const FileDescriptor file = decode_raw(short_request);
    EXPECT_EQ(file.name, "Q" + std::string(7, '\xFF'));
    EXPECT_EQ(file.extension, std::string(3, '\xFF'));
}

// A name matches whatever its case. An empty extension matches a host name with no full stop
// ("DATA") and also one that ends in a full stop ("Dots.").
TEST_F(FileDescriptorTest, FindsExistingFilesIgnoringCaseAndTheEmptyExtension) {
    write_file(dir_.work_dir() / "menu.bas", {1});
    write_file(dir_.work_dir() / "DATA", {2});
    write_file(dir_.work_dir() / "Both.txt", {3});
    write_file(dir_.work_dir() / "BOTH.TXT", {4});
    write_file(dir_.work_dir() / "Dots.", {5});
    EXPECT_EQ(find_existing_file(decode(2, "MENU", "BAS")), b() + "menu.bas");
    EXPECT_EQ(find_existing_file(decode(2, "DATA", "")), b() + "DATA");
    EXPECT_EQ(find_existing_file(decode(2, "BOTH", "TXT")), b() + "BOTH.TXT");  // exact first
    // With no exact match, "BOTH.TXT" wins over "Both.txt" because 'O' (0x4F) sorts before 'o'
    // (0x6F).
    EXPECT_EQ(find_existing_file(decode(2, "both", "txt")), b() + "BOTH.TXT");  // byte order
    EXPECT_EQ(find_existing_file(decode(2, "DOTS", "")), b() + "Dots.");
    EXPECT_EQ(find_existing_file(decode(2, "NONE", "BAS")), std::nullopt);
    // menu.bas lies only in unit B's directory, so unit A finds nothing.
    EXPECT_EQ(find_existing_file(decode(1, "MENU", "BAS")), std::nullopt);
    EXPECT_EQ(path_for_creation(decode(2, "NEW", "DAT")), b() + "NEW.DAT");
    EXPECT_EQ(path_for_creation(decode(2, "NEW", "")), b() + "NEW");
    // Creation reuses the case of a file that already exists, so "Menu"/"Bas" lands on menu.bas
    // instead of making a second file.
    EXPECT_EQ(path_for_creation(decode(2, "Menu", "Bas")), b() + "menu.bas");
}

// secret.txt sits in the start directory, above unit B's directory. Each name below holds a
// separator, consists of full stops only, or is empty, and both lookup and creation must refuse
// it.
TEST_F(FileDescriptorTest, NamesThatWouldLeaveTheUnitDirectoryFindNothing) {
    write_file(dir_.path() / "secret.txt", {9});
    const std::vector<std::pair<std::string, std::string>> names = {
        {"../secre", "txt"}, {"..", ""},   {".", ""},      {"", ""},
        {"A/B", "C"},        {"A", "/.."}, {"..\\X", "Y"}, {"...", ""},
    };
    for (const auto& [name, ext] : names) {
        EXPECT_EQ(find_existing_file(decode(2, name, ext)), std::nullopt) << name << "." << ext;
        EXPECT_EQ(path_for_creation(decode(2, name, ext)), std::nullopt) << name << "." << ext;
    }
    // Unit 0 has no directory, so there is no creation path for it.
    EXPECT_EQ(path_for_creation(decode(0, "A", "B")), std::nullopt);
}

}  // namespace
}  // namespace quorvel::test
