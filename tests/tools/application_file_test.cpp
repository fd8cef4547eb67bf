// NR3.DAT edited by the tools: the layout the server reads, the 63-entry limit, and files left
// untouched by every refused edit.
#include <gtest/gtest.h>

#include "boot/application_table.hpp"
#include "lib/application_file.hpp"
#include "lib/tool_error.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::tools {
namespace {

using test::read_file;
using test::TempStartDirectory;
using test::write_file;

class ApplicationFileTest : public ::testing::Test {
  protected:
    void add(const std::string& signature, const std::string& boot_file) {
        // true lets the edit create a missing NR3.DAT, which remove, passing false, cannot do, as
        // the missing-file test checks.
        edit_application_file(path_, true, [&](ApplicationFile& table) {
            table.add(parse_signature(signature), parse_disk_name(boot_file));
        });
    }
    void remove(std::size_t index) {
        edit_application_file(path_, false, [&](ApplicationFile& table) { table.remove(index); });
    }
    // Runs a refused edit: expects exit status 1 and the file's bytes unchanged, no stray file.
    void expect_refused(const std::function<void()>& edit, const std::string& reason) {
        // The bytes are compared after the refusal, and the directory must hold only NR3.DAT, so
        // any leftover temporary file of the edit is caught.
        const Bytes before = read_file(path_);
        try {
            edit();
            ADD_FAILURE() << "not refused: " << reason;
        } catch (const ToolError& error) {
            EXPECT_EQ(error.status(), exit_status::failed);
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
        EXPECT_EQ(read_file(path_), before);
        EXPECT_EQ(entries_in_directory(), 1u) << "a temporary file was left behind";
    }
    std::size_t entries_in_directory() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(dir_.system_dir()),
                          std::filesystem::directory_iterator()));
    }

    TempStartDirectory dir_;
    std::filesystem::path path_ = dir_.system_dir() / "NR3.DAT";
};

TEST_F(ApplicationFileTest, AddCreatesTheFileTheServerReads) {
    add("DEMO", "A:DEMO.BIN");
    // 62 hex zeros and "ff" give 32 bytes, 31 zero bytes then 0xFF; "B:X" gives unit 2, name X and
    // an empty extension.
    add("hex:" + std::string(62, '0') + "ff", "B:X");
    EXPECT_EQ(read_file(path_), test::nr3_dat({{"DEMO", 1, "DEMO", "BIN"},
                                               {std::string(31, '\0') + "\xff", 2, "X", ""}}));

    const auto file = HostFile::open(path_.string(), HostFile::Mode::read);
    ApplicationTable table;
    table.load(*file);
    EXPECT_EQ(table.count, 2);
    // The server's own loader reads entry 1 back: the last signature byte 0xFF and unit 2 first in
    // its boot descriptor.
    EXPECT_EQ(table.entries[1].signature[31], 0xFF);
    EXPECT_EQ(table.entries[1].boot_descriptor[0], 2);
}

TEST_F(ApplicationFileTest, RemoveKeepsTheOtherEntriesAndTheBytesTheServerIgnores) {
    Bytes original = test::nr3_dat(
        {{"ONE", 1, "ONE", "BIN"}, {"TWO", 1, "TWO", "BIN"}, {"THREE", 2, "THREE", "BIN"}});
    original[3] = 0x42;        // leading bytes are not read by the server
    original[27] |= 0xC0;      // nor the two high bits of the count
    original.push_back(0x99);  // nor what follows the entries
    write_file(path_, original);

    // Index 1 is "TWO", so ONE and THREE stay, with the extra bytes kept.
    remove(1);
    Bytes expected = test::nr3_dat({{"ONE", 1, "ONE", "BIN"}, {"THREE", 2, "THREE", "BIN"}});
    expected[3] = 0x42;
    expected[27] |= 0xC0;
    expected.push_back(0x99);
    EXPECT_EQ(read_file(path_), expected);
}

TEST_F(ApplicationFileTest, RefusedEditsLeaveTheFileAsItWas) {
    add("FIRST", "A:FIRST.BIN");
    expect_refused([&] { add("FIRST", "A:OTHER.BIN"); }, "already entry 0");
    expect_refused([&] { remove(1); }, "no entry 1");

    for (int i = 1; i < 63; ++i) {
        add("APP" + std::to_string(i), "A:APP.BIN");
    }
    // 63 entries: 28 bytes before the entries and 44 per entry (32 signature plus 12 descriptor),
    // so 28 + 2772 = 2800 bytes.
    EXPECT_EQ(read_file(path_).size(), 28u + 44 * 63);
    expect_refused([&] { add("APP64", "A:APP.BIN"); }, "63 entries");
}

TEST_F(ApplicationFileTest, CorruptFilesAreRefusedUnchanged) {
    Bytes declares_three = test::nr3_dat({{"ONE", 1, "ONE", "BIN"}});
    // The count says 3 while the file holds one entry's bytes.
    declares_three[27] = 3;
    write_file(path_, declares_three);
    expect_refused([&] { add("NEW", "A:NEW.BIN"); }, "3 entries declared");
    expect_refused([&] { load_application_file(path_, false); }, "corrupt");

    // Twenty bytes stop before byte 27, where the count is read.
    write_file(path_, Bytes(20, 0));
    expect_refused([&] { remove(0); }, "no entry count");
}

TEST_F(ApplicationFileTest, MissingFileIsCreatedOnlyByAdd) {
    try {
        remove(0);
        ADD_FAILURE() << "removing from a missing file succeeded";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.status(), exit_status::failed);
    }
    // A refused remove creates nothing, not even an empty file.
    EXPECT_FALSE(std::filesystem::exists(path_));
}

}  // namespace
}  // namespace quorvel::tools
