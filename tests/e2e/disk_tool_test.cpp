// quorvel-disk as a user runs it: round trips, and bad input that changes no file.
#ifdef QUORVEL_DISK_BINARY

#include <gtest/gtest.h>

#include "support/temp_directory.hpp"
#include "support/tool_process.hpp"

namespace quorvel::test {
namespace {

class DiskToolTest : public ::testing::Test {
  protected:
    ToolResult disk(const std::vector<std::string>& args) {
        return run_tool(QUORVEL_DISK_BINARY, args);
    }
    std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
    // Runs a command that must be refused with status 1 and a one-line message.
    void expect_refused(const std::vector<std::string>& args, const std::string& reason) {
        const ToolResult result = disk(args);
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }

    TempStartDirectory dir_;
};

TEST_F(DiskToolTest, WrapUnwrapAndInfo) {
    Bytes data(3000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 13);
    }
    write_file(path("in.bin"), data);
    ASSERT_EQ(disk({"wrap", path("in.bin"), path("file.dsk"), "--type", "2", "--mode", "1",
                    "--nature", "4"})
                  .status,
              0);
    Bytes expected = disk_file(data, 2, 1);
    expected[16] = 4;
    EXPECT_EQ(read_file(path("file.dsk")), expected);
    ASSERT_EQ(disk({"unwrap", path("file.dsk"), path("out.bin")}).status, 0);
    EXPECT_EQ(read_file(path("out.bin")), data);

    const ToolResult info = disk({"info", path("file.dsk")});
    EXPECT_EQ(info.status, 0);
    for (const char* line : {"magic         *NRUSTL*", "nature        4", "type          2",
                             "mode          1", "end position  3128", "data length   3000"}) {
        EXPECT_NE(info.out.find(line), std::string::npos) << line;
    }
}

TEST_F(DiskToolTest, RecordBuildInfoAndGet) {
    write_text(path("one.txt"), "first record");
    write_file(path("two.bin"), Bytes(1300, 0x42));
    const ToolResult build =
        disk({"record", "build", path("r.dat"), "7=" + path("one.txt"), "300=" + path("two.bin")});
    ASSERT_EQ(build.status, 0) << build.err;
    const ToolResult info = disk({"info", path("r.dat")});
    EXPECT_NE(info.out.find("type          5 (record file)"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("record   300, first block   5,   3 blocks,   1300 bytes"),
              std::string::npos)
        << info.out;
    const ToolResult get = disk({"record", "get", path("r.dat"), "7"});
    EXPECT_EQ(get.out, "first record");
    ASSERT_EQ(disk({"record", "get", path("r.dat"), "300", "-o", path("two.out")}).status, 0);
    EXPECT_EQ(read_file(path("two.out")), Bytes(1300, 0x42));
}

TEST_F(DiskToolTest, AppsListsAddsAndRemoves) {
    const std::string nr3 = path("NR3.DAT");
    ASSERT_EQ(disk({"apps", nr3, "add", "DEMO", "A:DEMO.BIN"}).status, 0);
    ASSERT_EQ(disk({"apps", nr3, "add", "hex:" + std::string(64, '0'), "B:ZERO"}).status, 0);
    ASSERT_EQ(disk({"apps", nr3, "add", "GAME", "a:game.bin"}).status, 0);
    ASSERT_EQ(disk({"apps", nr3, "remove", "1"}).status, 0);
    const ToolResult list = disk({"apps", nr3});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out,
              " 0  DEMO                              A:DEMO.BIN\n"
              " 1  GAME                              A:game.bin\n");
}

TEST_F(DiskToolTest, BadInputChangesNoFile) {
    // A corrupt NR3.DAT: three entries declared, one present.
    Bytes corrupt = nr3_dat({{"ONE", 1, "ONE", "BIN"}});
    corrupt[27] = 3;
    write_file(path("NR3.DAT"), corrupt);
    expect_refused({"apps", path("NR3.DAT"), "add", "NEW", "A:NEW.BIN"}, "corrupt");
    expect_refused({"apps", path("NR3.DAT")}, "corrupt");
    EXPECT_EQ(read_file(path("NR3.DAT")), corrupt);

    // A truncated header, a file shorter than its end position.
    write_file(path("short.dsk"), Bytes(60, 0));
    expect_refused({"unwrap", path("short.dsk"), path("out")}, "truncated header");
    Bytes cut = disk_file(Bytes(500, 1));
    cut.resize(400);
    write_file(path("cut.dsk"), cut);
    expect_refused({"unwrap", path("cut.dsk"), path("out")}, "truncated");
    EXPECT_FALSE(std::filesystem::exists(path("out")));

    // A looping chain.
    write_file(path("big.bin"), Bytes(2000, 7));
    ASSERT_EQ(disk({"record", "build", path("r.dat"), "1=" + path("big.bin")}).status, 0);
    Bytes looping = read_file(path("r.dat"));
    looping[1024 + 2 * 5] = 4;  // block 5 leads back to block 4
    looping[1024 + 2 * 5 + 1] = 0;
    write_file(path("r.dat"), looping);
    expect_refused({"record", "get", path("r.dat"), "1"}, "looping chain");

    // Records that do not fit: OUT is not written.
    write_file(path("huge.bin"), Bytes(300000, 1));
    expect_refused({"record", "build", path("new.dat"), "1=" + path("huge.bin")}, "do not fit");
    EXPECT_FALSE(std::filesystem::exists(path("new.dat")));

    // A name longer than 8 + 3: bad usage, nothing written.
    EXPECT_EQ(disk({"apps", path("NR3.DAT"), "add", "X", "A:NINECHARS.BIN"}).status, 2);
    EXPECT_EQ(disk({"apps", path("fresh.dat"), "add", "X", "A:X.ABCD"}).status, 2);
    EXPECT_FALSE(std::filesystem::exists(path("fresh.dat")));
    EXPECT_EQ(read_file(path("NR3.DAT")), corrupt);

    // No temporary files left behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

TEST_F(DiskToolTest, EveryCommandHasHelp) {
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"info"},
                                               {"wrap"},
                                               {"unwrap"},
                                               {"apps"},
                                               {"record", "build"},
                                               {"record", "get"},
                                               {"demo"}}) {
        std::vector<std::string> args = command;
        args.push_back("--help");
        const ToolResult help = disk(args);
        EXPECT_EQ(help.status, 0) << command[0];
        EXPECT_NE(help.out.find("Usage"), std::string::npos) << command[0];
    }
    EXPECT_EQ(disk({}).status, 2);
    EXPECT_EQ(disk({"record", "build", path("x"), "notanumber=y"}).status, 2);
}

}  // namespace
}  // namespace quorvel::test

#endif  // QUORVEL_DISK_BINARY
