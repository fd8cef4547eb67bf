// quorvel-station against the real quorvel-console, in a start directory made by quorvel-disk.
#ifdef QUORVEL_STATION_BINARY

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "support/server_process.hpp"
#include "support/tool_process.hpp"

namespace quorvel::test {
namespace {

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
Bytes bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
// The data of an emulated disk file: what follows its 128-byte header.
Bytes data_of(const Bytes& disk_file) {
    return Bytes(disk_file.begin() + 128, disk_file.end());
}

class StationToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const ToolResult demo = run_tool(QUORVEL_DISK_BINARY, {"demo", dir_.path().string()});
        ASSERT_EQ(demo.status, 0) << demo.err;
        server_ = std::make_unique<ServerProcess>(QUORVEL_CONSOLE_BINARY, dir_.path());
        ASSERT_TRUE(server_->wait_for_log_line("Le nanoréseau est initialisé."));
    }

    ToolResult station(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"-C", dir_.path().string()});
        return run_tool(QUORVEL_STATION_BINARY, args, input);
    }
    // Runs a command that must fail with a reply error; returns its stderr.
    std::string station_error(const std::vector<std::string>& args) {
        const ToolResult result = station(args);
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        return result.err;
    }
    std::string host(const std::string& name) const { return (dir_.path() / name).string(); }

    TempStartDirectory dir_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(StationToolTest, BootLoadsTheApplicationsBootFileAndSystemLoadsItAgain) {
    const Bytes program = data_of(read_file(dir_.system_dir() / "DEMO.BIN"));
    const ToolResult boot = station({"-s", "4", "boot", "DEMO", "-o", host("boot.bin")});
    ASSERT_EQ(boot.status, 0) << boot.err;
    EXPECT_EQ(read_file(host("boot.bin")), program);
    EXPECT_NE(boot.out.find("A:DEMO.BIN"), std::string::npos);

    const ToolResult again = station({"-s", "4", "system"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(bytes(again.out), program);

    EXPECT_NE(station_error({"boot", "NOSUCHAPP"}).find("no application"), std::string::npos);
    EXPECT_EQ(station({"boot", std::string(33, 'X')}).status, 2);
}

TEST_F(StationToolTest, LoadSendsTheDeclaredDataOfAnyFile) {
    const ToolResult load = station({"load", "A:DEMO.BIN", "-m", "255"});
    ASSERT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(bytes(load.out), data_of(read_file(dir_.system_dir() / "DEMO.BIN")));

    // A file without data: nothing at all from byte 128.
    write_file(dir_.work_dir() / "EMPTY.BIN", disk_file({}));
    const ToolResult empty = station({"load", "B:EMPTY.BIN"});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_TRUE(empty.out.empty());

    EXPECT_NE(station_error({"load", "A:MISSING.BIN"}).find("ERR_NOT_FOUND (134)"),
              std::string::npos);
    EXPECT_EQ(station({"load", "A:TOOLONGNAME.BIN"}).status, 2);

    // The same load as a raw request for unit 3: the reply and its error by name.
    const ToolResult raw = station({"raw", "18 00 09 37 00 00 00 00 00 00 00 03 44 45 4d 4f"});
    EXPECT_EQ(raw.status, 1);
    EXPECT_EQ(raw.out, "reply: 04 80 00 00 00\ndata: 0 bytes\n");
    EXPECT_NE(raw.err.find("ERR_UNIT (128)"), std::string::npos);
}

TEST_F(StationToolTest, PutAndGetCarryA100KilobyteFileExactly) {
    Bytes original(100 * 1024);
    for (std::size_t i = 0; i < original.size(); ++i) {
        original[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 9));
    }
    write_file(host("original.bin"), original);

    const ToolResult put =
        station({"put", host("original.bin"), "B:BIG.DAT", "--type", "2", "--mode", "3"});
    ASSERT_EQ(put.status, 0) << put.err;
    EXPECT_EQ(read_file(dir_.work_dir() / "BIG.DAT"), disk_file(original, 2, 3));

    const ToolResult get = station({"get", "B:BIG.DAT", "-o", host("back.bin")});
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(read_file(host("back.bin")), original);

    EXPECT_NE(station_error({"get", "B:NOSUCH.DAT"}).find("ERR_NOT_FOUND"), std::string::npos);
    EXPECT_EQ(station({"put", host("missing.bin"), "B:X.DAT"}).status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_.work_dir() / "X.DAT"));
    // Without a work directory the server cannot create the file.
    std::filesystem::remove_all(dir_.work_dir());
    EXPECT_NE(station_error({"put", host("original.bin"), "B:BIG.DAT"})
                  .find("crefi B:BIG.DAT: "
                        "ERR_NOT_FOUND"),
              std::string::npos);
}

TEST_F(StationToolTest, CatListsAHundredFilesWithTheirSizesAndDates) {
    for (int i = 0; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.DAT", i);
        write_file(dir_.work_dir() / name, Bytes(static_cast<std::size_t>(i), 0));
    }
    const ToolResult all = station({"cat", "B:", "--buffer", "512"});
    ASSERT_EQ(all.status, 0) << all.err;
    std::tm now{};
    const std::time_t seconds = std::time(nullptr);
    localtime_r(&seconds, &now);
    char today[16];
    std::strftime(today, sizeof today, "%d/%m/%Y", &now);
    int lines = 0;
    for (int i = 0; i < 100; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "F%03d.DAT     %8d  %s\n", i, i, today);
        EXPECT_NE(all.out.find(line), std::string::npos) << line;
    }
    for (const char c : all.out) {
        lines += c == '\n';
    }
    EXPECT_EQ(lines, 100);

    const ToolResult filtered = station({"cat", "B:", "F01*"});
    ASSERT_EQ(filtered.status, 0) << filtered.err;
    EXPECT_EQ(std::count(filtered.out.begin(), filtered.out.end(), '\n'), 10);

    EXPECT_NE(station_error({"cat", "B:", "NOMATCH*"}).find("ERR_NOT_FOUND"), std::string::npos);
    EXPECT_NE(station_error({"cat", "A:", "--buffer", "16"}).find("ERR_BUFFER_TOO_SMALL"),
              std::string::npos);
}

TEST_F(StationToolTest, RecordDeliversTheBytesOfOneRecord) {
    const ToolResult whole = station({"record", "A:FICHES.DAT", "3"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const ToolResult reference = run_tool(
        QUORVEL_DISK_BINARY, {"record", "get", (dir_.system_dir() / "FICHES.DAT").string(), "3"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    EXPECT_GT(whole.out.size(), 512u);
    EXPECT_EQ(whole.out, reference.out);

    const ToolResult part =
        station({"record", "A:FICHES.DAT", "3", "--offset", "500", "--length", "100"});
    ASSERT_EQ(part.status, 0) << part.err;
    EXPECT_EQ(part.out, reference.out.substr(500, 100));

    EXPECT_NE(station_error({"record", "A:FICHES.DAT", "9"}).find("ERR_NO_RECORD (181)"),
              std::string::npos);
    EXPECT_NE(station_error({"record", "A:DEMO.BIN", "1"}).find("ERR_NOT_RECORD_FILE"),
              std::string::npos);
}

TEST_F(StationToolTest, PrintAppendsTextAndStandardInputUnchanged) {
    ASSERT_EQ(station({"print", "Bonjour"}).status, 0);
    const std::string raw("a\0b\r\n\x1a\xff", 7);
    ASSERT_EQ(station({"print", "-"}, raw).status, 0);
    EXPECT_EQ(text(read_file(dir_.path() / "quorvelprinter.txt")), "Bonjour\n" + raw);
}

TEST_F(StationToolTest, PrintReportsAPrinterThatCannotBeOpened) {
    std::filesystem::create_directory(dir_.path() / "quorvelprinter.txt");
    EXPECT_NE(station_error({"print", "x"}).find("ERR_PRINTER (167)"), std::string::npos);
}

TEST_F(StationToolTest, DateSysinfAndClear) {
    const ToolResult date = station({"date"});
    ASSERT_EQ(date.status, 0) << date.err;
    EXPECT_TRUE(std::regex_match(date.out, std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\n)")))
        << date.out;

    const ToolResult sysinf = station({"sysinf"});
    EXPECT_EQ(sysinf.status, 0) << sysinf.err;
    EXPECT_EQ(sysinf.out, "3 3 0 0 3 0\n");

    EXPECT_EQ(station({"clear"}).status, 0);
}

TEST_F(StationToolTest, KodostAndRawRequests) {
    EXPECT_EQ(station({"kodost"}).status, 0);

    // An application task code without a command: the one-byte reply 1, 0.
    const ToolResult raw = station({"-s", "31", "raw", "04 00 09 21"});
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(raw.out, "reply: 01 00\ndata: 0 bytes\n");
    EXPECT_EQ(station({"raw", "00 00 09 21"}).status, 2);
}

TEST(StationToolWithoutServer, TimesOutWithStatus3) {
    TempStartDirectory dir;
    const ToolResult result =
        run_tool(QUORVEL_STATION_BINARY, {"-C", dir.path().string(), "--timeout", "0.2", "date"});
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.err.find("no answer"), std::string::npos);
}

TEST(StationToolWithoutServer, EveryCommandHasHelpAndBadUsageIsStatus2) {
    for (const char* command : {"boot", "system", "kodost", "load", "get", "put", "cat", "record",
                                "print", "date", "sysinf", "clear", "raw"}) {
        const ToolResult help = run_tool(QUORVEL_STATION_BINARY, {command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_NE(help.out.find("Usage"), std::string::npos) << command;
    }
    EXPECT_EQ(run_tool(QUORVEL_STATION_BINARY, {}).status, 2);
    EXPECT_EQ(run_tool(QUORVEL_STATION_BINARY, {"-s", "32", "date"}).status, 2);
    EXPECT_EQ(run_tool(QUORVEL_STATION_BINARY, {"get", "C:X.DAT"}).status, 2);
}

}  // namespace
}  // namespace quorvel::test

#endif  // QUORVEL_STATION_BINARY
