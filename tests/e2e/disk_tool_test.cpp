// quorvel-disk as a user runs it: round trips, and bad input that changes no file.
#ifdef QUORVEL_DISK_BINARY

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <thread>

#include "client/run_program.hpp"
#include "support/sanitized_build.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::test {
namespace {

using client::ProgramResult;
using client::run_program;

class DiskToolTest : public ::testing::Test {
  protected:
    ProgramResult disk(const std::vector<std::string>& args) {
        return run_program(QUORVEL_DISK_BINARY, args);
    }
    std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
    // Runs a command that must be refused with status 1 and a one-line message.
    void expect_refused(const std::vector<std::string>& args, const std::string& reason) {
        const ProgramResult result = disk(args);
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

    const ProgramResult info = disk({"info", path("file.dsk")});
    EXPECT_EQ(info.status, 0);
    for (const char* line : {"magic         *NRUSTL*", "nature        4", "type          2",
                             "mode          1", "end position  3128", "data length   3000"}) {
        EXPECT_NE(info.out.find(line), std::string::npos) << line;
    }
}

TEST_F(DiskToolTest, RecordBuildInfoAndGet) {
    write_text(path("one.txt"), "first record");
    write_file(path("two.bin"), Bytes(1300, 0x42));
    const ProgramResult build =
        disk({"record", "build", path("r.dat"), "7=" + path("one.txt"), "300=" + path("two.bin")});
    ASSERT_EQ(build.status, 0) << build.err;
    const ProgramResult info = disk({"info", path("r.dat")});
    EXPECT_NE(info.out.find("type          5 (record file)"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("record   300, first block   5,   3 blocks,   1300 bytes"),
              std::string::npos)
        << info.out;
    const ProgramResult get = disk({"record", "get", path("r.dat"), "7"});
    EXPECT_EQ(get.out, "first record");
    ASSERT_EQ(disk({"record", "get", path("r.dat"), "300", "-o", path("two.out")}).status, 0);
    EXPECT_EQ(read_file(path("two.out")), Bytes(1300, 0x42));
}

TEST_F(DiskToolTest, AppsListsAddsAndRemoves) {
    const std::string nr3 = path("NR3.DAT");
    const ProgramResult first = disk({"apps", nr3, "add", "DEMO", "A:DEMO.BIN"});
    ASSERT_EQ(first.status, 0);
    // The server reads NR3.DAT only at start and at a browse: the tool says so.
    EXPECT_NE(first.out.find("1 application. A running server reads NR3.DAT only when it starts"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("restart the server or browse A: again"), std::string::npos);
    ASSERT_EQ(disk({"apps", nr3, "add", "hex:" + std::string(64, '0'), "B:ZERO"}).status, 0);
    ASSERT_EQ(disk({"apps", nr3, "add", "GAME", "a:game.bin"}).status, 0);
    const ProgramResult removed = disk({"apps", nr3, "remove", "1"});
    ASSERT_EQ(removed.status, 0);
    EXPECT_NE(removed.out.find("2 applications. A running server"), std::string::npos);
    const ProgramResult list = disk({"apps", nr3});
    EXPECT_EQ(list.status, 0);
    // The boot file's name in upper case, as a station sends it.
    EXPECT_EQ(list.out,
              " 0  DEMO                              A:DEMO.BIN\n"
              " 1  GAME                              A:GAME.BIN\n");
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

    // Records that do not fit together (each alone would): OUT is not written.
    write_file(path("huge.bin"), Bytes(150000, 1));
    expect_refused(
        {"record", "build", path("new.dat"), "1=" + path("huge.bin"), "2=" + path("huge.bin")},
        "do not fit");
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

// Each refusal names the file or the text given and what is expected instead.
TEST_F(DiskToolTest, RefusalsNameWhatWasGivenAndWhatIsExpected) {
    write_text(path("notes.txt"), std::string(400, 'x'));
    write_file(path("disk.dsk"), disk_file(Bytes(10, 1)));
    write_file(path("NR3.DAT"), nr3_dat({{"ONE", 1, "ONE", "BIN"}}));
    // A text file whose count byte and length happen to fit: its entries name no unit.
    Bytes text_table(28 + 44, 'x');
    text_table[27] = 1;
    write_file(path("table.txt"), text_table);
    write_text(path("exists.dsk"), "keep");
    std::filesystem::create_directory(path("folder"));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases{
        {{"info", path("notes.txt")}, 1, path("notes.txt") + ": not an emulated disk file"},
        {{"info", path("folder")}, 1, path("folder") + ": is a directory, not a file"},
        {{"info", path("missing.dsk")}, 1, path("missing.dsk") + ": no such file"},
        {{"apps", path("disk.dsk")},
         1,
         path("disk.dsk") + ": an emulated disk file (*NRUSTL*), not an application table"},
        {{"apps", path("table.txt")},
         1,
         path("table.txt") + ": not an application table (entry 0 names no boot file"},
        {{"apps", path("table.txt"), "add", "NEW", "A:NEW.BIN"}, 1, "not an application table"},
        {{"apps", path("NR3.DAT"), "remove", "-1"}, 2, "'-1': an entry index is a number from 0"},
        {{"apps", path("NR3.DAT"), "remove", "one"}, 2, "'one': an entry index is a number from 0"},
        {{"wrap", path("notes.txt"), path("programme.bin")},
         2,
         "'" + path("programme.bin") + "': a disk file is named NAME.EXT as a station sees it"},
        {{"wrap", path("notes.txt"), path("exists.dsk")},
         1,
         path("exists.dsk") + ": exists, not replaced (--force replaces it)"},
    };
    for (const Case& c : cases) {
        const ProgramResult result = disk(c.args);
        EXPECT_EQ(result.status, c.status) << c.args[0] << " " << c.args[1] << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos)
            << c.args[0] << " " << c.args[1] << "\n"
            << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
    // Nothing was changed by a refusal; --force replaces.
    EXPECT_EQ(read_file(path("NR3.DAT")), nr3_dat({{"ONE", 1, "ONE", "BIN"}}));
    EXPECT_EQ(read_file(path("table.txt")), text_table);
    EXPECT_FALSE(std::filesystem::exists(path("programme.bin")));
    ASSERT_EQ(disk({"wrap", path("notes.txt"), path("exists.dsk"), "--force"}).status, 0);
    EXPECT_EQ(read_file(path("exists.dsk")), disk_file(read_file(path("notes.txt"))));
}

// A FIFO read to its end by a thread, as a reader on a pipe would.
class FifoReader {
  public:
    explicit FifoReader(const std::string& path) : path_(path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        thread_ = std::thread([this] { bytes_ = read_file(path_); });
    }
    // After the writer has ended. A writer that never opened the FIFO leaves the reader
    // waiting: a write end opened and closed here lets it see the end.
    Bytes take() {
        const int unblock = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0) {
            ::close(unblock);
        }
        thread_.join();
        return bytes_;
    }

  private:
    std::string path_;
    std::thread thread_;
    Bytes bytes_;
};

// unwrap, record get and wrap write through a FIFO, a device or a link, replace a regular file
// whole (keeping its permissions), and take - for standard output and standard input.
TEST_F(DiskToolTest, OutputsWriteThroughWhatIsNotARegularFile) {
    const Bytes data(3000, 0x5A);
    write_file(path("file.dsk"), disk_file(data));
    write_file(path("data.bin"), data);
    ASSERT_EQ(disk({"record", "build", path("r.dat"), "4=" + path("data.bin")}).status, 0);
    const std::vector<std::vector<std::string>> writers{
        {"unwrap", path("file.dsk")}, {"record", "get", path("r.dat"), "4", "-o"}};
    for (const std::vector<std::string>& writer : writers) {
        SCOPED_TRACE(writer[0]);
        const auto with_output = [&](const std::string& output) {
            std::vector<std::string> args = writer;
            args.push_back(output);
            return disk(args);
        };
        const ProgramResult to_stdout = with_output("-");
        EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
        EXPECT_EQ(to_stdout.out, std::string(data.begin(), data.end()));

        std::filesystem::remove(path("pipe"));
        FifoReader reader(path("pipe"));
        EXPECT_EQ(with_output(path("pipe")).status, 0);
        EXPECT_EQ(reader.take(), data);
        EXPECT_TRUE(std::filesystem::is_fifo(path("pipe")));

        write_text(path("target"), "old");
        std::filesystem::remove(path("link"));
        std::filesystem::create_symlink("target", path("link"));
        EXPECT_EQ(with_output(path("link")).status, 0);
        EXPECT_TRUE(std::filesystem::is_symlink(path("link")));
        EXPECT_EQ(read_file(path("target")), data);

        std::filesystem::permissions(path("target"), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write |
                                                         std::filesystem::perms::group_read);
        write_text(path("target"), "old");
        EXPECT_EQ(with_output(path("target")).status, 0);
        EXPECT_EQ(read_file(path("target")), data);
        EXPECT_EQ(std::filesystem::status(path("target")).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read);

        // A device node of the null device (root only): written through, still a device.
        std::filesystem::remove(path("null"));
        if (::mknod(path("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
            EXPECT_EQ(with_output(path("null")).status, 0);
            EXPECT_TRUE(std::filesystem::is_character_file(path("null")));
        }

        const ProgramResult into_folder = with_output(dir_.path().string());
        EXPECT_EQ(into_folder.status, 1);
        EXPECT_NE(into_folder.err.find("is a directory"), std::string::npos) << into_folder.err;
    }

    // wrap reads - from standard input and writes - to standard output.
    const ProgramResult wrapped =
        run_program(QUORVEL_DISK_BINARY, {"wrap", "-", "-"}, std::string(data.begin(), data.end()));
    EXPECT_EQ(wrapped.status, 0) << wrapped.err;
    EXPECT_EQ(Bytes(wrapped.out.begin(), wrapped.out.end()), disk_file(data));
}

// Files of 10 GiB (sparse: they cost no disk) whose first bytes are a small disk file, record
// file or NR3.DAT: the tool reads what a station could use and no more, under an address space
// of 512 MiB; what it would have to take whole is refused, naming the file and the limit.
TEST_F(DiskToolTest, MemoryStaysFlatWhateverTheFileSize) {
    if (sanitized_build) {
        GTEST_SKIP() << "an address-space limit does not hold a sanitizer's runtime";
    }
    constexpr std::uintmax_t huge = std::uintmax_t{10} << 30;
    const auto grow = [&](const std::string& name) {
        std::filesystem::resize_file(path(name), huge);
    };
    write_file(path("big.dsk"), disk_file(Bytes(72, 0x41)));
    grow("big.dsk");
    write_text(path("one.txt"), "first record");
    ASSERT_EQ(disk({"record", "build", path("big.rec"), "7=" + path("one.txt")}).status, 0);
    grow("big.rec");
    write_file(path("NR3.DAT"), nr3_dat({{"DEMO", 1, "DEMO", "BIN"}}));
    grow("NR3.DAT");
    write_text(path("huge.bin"), "x");
    grow("huge.bin");

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // on standard output when 0, else on standard error
    };
    const std::vector<Case> cases{
        {{"info", path("big.dsk")}, 0, "data length   72\n  note          10737418040 bytes"},
        {{"unwrap", path("big.dsk"), "-"}, 0, std::string(72, 'A')},
        {{"record", "get", path("big.rec"), "7"}, 0, "first record"},
        {{"info", path("big.rec")}, 0, "record     7, first block   4,   1 blocks,     12 bytes"},
        {{"apps", path("NR3.DAT")}, 0, " 0  DEMO                              A:DEMO.BIN"},
        {{"apps", path("NR3.DAT"), "add", "NEW", "A:NEW.BIN"},
         1,
         path("NR3.DAT") + ": 10,737,418,240 bytes, more than 65,536 (the most the tools read"},
        {{"wrap", path("huge.bin"), path("OUT.DSK")},
         1,
         path("huge.bin") + ": 10,737,418,240 bytes, more than 16,777,087 (the most a disk "
                            "file holds)"},
        {{"record", "build", path("new.rec"), "1=" + path("huge.bin")},
         1,
         path("huge.bin") + ": 10,737,418,240 bytes, more than 262,144"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-c", "ulimit -v 524288 && exec \"$0\" \"$@\"",
                                         QUORVEL_DISK_BINARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult result = run_program("/bin/sh", args);
        EXPECT_EQ(result.status, c.status) << c.args[0] << "\n" << result.err;
        const std::string& shown = c.status == 0 ? result.out : result.err;
        EXPECT_NE(shown.find(c.out), std::string::npos) << c.args[0] << "\n" << shown;
    }
    EXPECT_EQ(std::filesystem::file_size(path("NR3.DAT")), huge);
    EXPECT_FALSE(std::filesystem::exists(path("OUT.DSK")));
    EXPECT_FALSE(std::filesystem::exists(path("new.rec")));
}

// An end position below 128 ends inside the header: info says so instead of a negative length.
TEST_F(DiskToolTest, InfoNamesAnEndPositionInsideTheHeader) {
    Bytes file = disk_file(Bytes(10, 1));
    file[19] = 3;
    file[20] = 0;
    file[21] = 0;
    write_file(path("inside.dsk"), file);
    const ProgramResult info = disk({"info", path("inside.dsk")});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("end position  3\n"
                            "  data length   none (end position inside the 128-byte header)\n"
                            "  note          10 bytes after the header are not data\n"),
              std::string::npos)
        << info.out;
    EXPECT_EQ(info.out.find("data length   -"), std::string::npos) << info.out;
}

// Names that come from files and directories are shown, never obeyed by the terminal: a file
// named with an escape sequence or a line end stays on its one line.
TEST_F(DiskToolTest, NamesFromFilesCannotDriveTheTerminal) {
    const std::string coloured = path("\x1b[31mRED.dsk");
    write_file(coloured, disk_file(Bytes(4, 1)));
    const ProgramResult info = disk({"info", coloured});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.find('\x1b'), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\\x1b[31mRED.dsk\n"), std::string::npos) << info.out;

    const std::string forged = path("x\n  data length   9999.txt");
    write_text(forged, "not a disk file");
    const ProgramResult refused = disk({"info", forged});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find("x\\x0a  data length   9999.txt: not an emulated disk file"),
              std::string::npos)
        << refused.err;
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
        const ProgramResult help = disk(args);
        EXPECT_EQ(help.status, 0) << command[0];
        EXPECT_NE(help.out.find("Usage"), std::string::npos) << command[0];
    }
    EXPECT_EQ(disk({}).status, 2);
    EXPECT_EQ(disk({"record", "build", path("x"), "notanumber=y"}).status, 2);
}

}  // namespace
}  // namespace quorvel::test

#else

#include <gtest/gtest.h>

// Without CLI11 the tool is not built: the loss shows as a skipped test.
TEST(DiskTool, NeedsTheTool) {
    GTEST_SKIP() << "quorvel-disk is not built (CLI11 was not found)";
}

#endif  // QUORVEL_DISK_BINARY
