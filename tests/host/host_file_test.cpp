// What every open of a host file guarantees: no wait on a FIFO, only regular files, no symbolic
// link followed where links are refused, and a file held open left free to rename or delete;
// and why an open failed.
#include "host/host_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/file_status.hpp"
#include "host/host_path.hpp"
#include "host/name_lookup.hpp"
#include "host/reserved_names.hpp"
#include "support/busy_file.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using Mode = HostFile::Mode;
using Links = HostFile::Links;

#ifndef _WIN32  // FIFOs, and links that a test may make without privileges

// A FIFO nobody opens from the other side: an open that waited for a peer would never return.
TEST(HostFile, AnythingButARegularFileIsRefusedWithoutWaiting) {
    TempStartDirectory dir;
    const auto fifo = dir.path() / "NR3.DAT";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const auto directory = dir.path() / "sub";
    fs::create_directory(directory);
    for (const auto& path : {fifo, directory}) {
        for (const Mode mode : {Mode::read, Mode::read_write, Mode::create, Mode::append}) {
            SCOPED_TRACE(path.string() + " mode " + std::to_string(static_cast<int>(mode)));
            EXPECT_FALSE(HostFile::open(path.string(), mode).has_value());
        }
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(HostFile, RefusedLinksAreNeverFollowedDanglingOrNot) {
    TempStartDirectory dir;
    const auto outside = dir.path() / "outside.txt";
    write_text(outside, "kept");
    const auto to_file = dir.path() / "p01.nr3";
    const auto dangling = dir.path() / "quorvelprinter.txt";
    const auto created_by_link = dir.path() / "made-through-link";
    fs::create_symlink(outside, to_file);
    fs::create_symlink(created_by_link, dangling);

    struct Case {
        fs::path path;
        Mode mode;
    };
    const std::vector<Case> cases = {{to_file, Mode::read_write},
                                     {to_file, Mode::append},
                                     {to_file, Mode::create},
                                     {dangling, Mode::append},
                                     {dangling, Mode::create}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto file = HostFile::open(c.path.string(), c.mode, Links::refuse);
        EXPECT_FALSE(file.has_value());
    }
    const Bytes kept = read_file(outside);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "kept");
    EXPECT_FALSE(fs::exists(created_by_link));

    // Followed where links are allowed, to an existing regular file only.
    EXPECT_TRUE(HostFile::open(to_file.string(), Mode::read).has_value());
    EXPECT_FALSE(HostFile::open(dangling.string(), Mode::read_write).has_value());
}

TEST(HostFile, CreateNewRefusesEveryExistingName) {
    TempStartDirectory dir;
    const auto file = dir.path() / "NEW.DAT";
    const auto dangling = dir.path() / "LINK.DAT";
    fs::create_symlink(dir.path() / "target", dangling);
    EXPECT_TRUE(HostFile::open(file.string(), Mode::create_new).has_value());
    EXPECT_FALSE(HostFile::open(file.string(), Mode::create_new).has_value());
    EXPECT_FALSE(HostFile::open(dangling.string(), Mode::create_new).has_value());
    EXPECT_FALSE(fs::exists(dir.path() / "target"));
}

#endif

const Bytes some_bytes = {1, 2, 3, 4, 5};

TEST(HostFile, AFileHeldOpenCanBeRenamedAndDeletedByOthers) {
    // A station may replace or remove its mailbox while the server holds it, in every mode.
    TempStartDirectory dir;
    for (const auto mode : {HostFile::Mode::read, HostFile::Mode::read_write,
                            HostFile::Mode::create, HostFile::Mode::append}) {
        const fs::path path = dir.path() / "held.dat";
        const fs::path moved = dir.path() / "moved.dat";
        write_file(path, some_bytes);
        auto file = HostFile::open(path.string(), mode);
        ASSERT_TRUE(file) << static_cast<int>(mode);
        std::error_code error;
        fs::rename(path, moved, error);
        EXPECT_FALSE(error) << static_cast<int>(mode) << ": " << error.message();
        fs::remove(moved, error);
        EXPECT_FALSE(error) << static_cast<int>(mode) << ": " << error.message();
        file->close();
        EXPECT_FALSE(fs::exists(moved));
    }
}

TEST(HostFile, PositionedReadsAndWritesLeaveTheRestAlone) {
    TempStartDirectory dir;
    const fs::path path = dir.path() / "data.bin";
    write_file(path, Bytes(10, 0));
    auto file = HostFile::open(path.string(), HostFile::Mode::read_write);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write_at(3, some_bytes));
    ASSERT_TRUE(file->write_at(12, Bytes{9}));  // past the end: the gap reads as zeros
    Bytes out(16, 0xAA);
    EXPECT_EQ(file->read_at(0, out), 13u);
    Bytes padded(4);
    file->read_at_padded(11, padded);
    EXPECT_EQ(padded, (Bytes{0, 9, 255, 255}));
    file->close();
    EXPECT_EQ(read_file(path), (Bytes{0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0, 9}));

    auto spool = HostFile::open(path.string(), HostFile::Mode::append);
    ASSERT_TRUE(spool);
    ASSERT_TRUE(spool->append(Bytes{7, 7}));
    spool->close();
    EXPECT_EQ(read_file(path).size(), 15u);

    auto fresh = HostFile::open(path.string(), HostFile::Mode::create);
    ASSERT_TRUE(fresh);
    fresh->close();
    EXPECT_EQ(read_file(path).size(), 0u);
}

// Opened, and a plain file on the open handle.
bool opens_plain(const std::string& path, HostFile::Mode mode) {
    const auto file = HostFile::open(path, mode);
    return file && file->is_regular_file();
}

TEST(HostFile, OnlyPlainFilesOpen) {
    TempStartDirectory dir;
    fs::create_directory(dir.path() / "folder");
    write_file(dir.path() / "plain", some_bytes);
    struct Case {
        std::string name;
        bool on_posix, on_windows;  // whether it opens
    };
    const std::vector<Case> cases = {
        {"plain", true, true},
        {"folder", false, false},
        {"missing", false, false},
        // Device names of Windows are plain (missing) file names elsewhere.
        {"NUL", false, false},
        {"con.dat", false, false},
    };
    for (const auto& c : cases) {
        const std::string path = (dir.path() / c.name).string();
        EXPECT_EQ(opens_plain(path, HostFile::Mode::read), on_host(c.on_posix, c.on_windows))
            << c.name;
    }
    // Created afresh: a device name never reaches the device.
    for (const auto& [name, on_posix, on_windows] : std::vector<Case>{{"new.dat", true, true},
                                                                      {"NUL", true, false},
                                                                      {"Com1.txt", true, false},
                                                                      {"aux", true, false},
                                                                      {"COM\xC2\xB2", true, false},
                                                                      {"X.TXT:S", true, false},
                                                                      {"folder", false, false}}) {
        // UTF-8 text, as the server builds its paths (a narrow path string is in the ANSI set).
        const std::string path = path_text(dir.path()) + path_separator + name;
        EXPECT_EQ(opens_plain(path, HostFile::Mode::create), on_host(on_posix, on_windows)) << name;
        EXPECT_EQ(opens_plain(path, HostFile::Mode::append), on_host(on_posix, on_windows)) << name;
    }
}

TEST(HostFile, ReservedDeviceNames) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"CON", true},
        {"nul", true},
        {"Aux.dat", true},
        {"PRN.TXT.BAK", true},
        {"COM1", true},
        {"lpt9.x", true},
        {"NUL  .TXT", true},
        {"CONIN$", true},
        {"conout$", true},
        {"dir/NUL", true},
        {"dir\\com3.bas", true},
        {"COM0", true},
        {"COM10", false},
        {"CONSOLE", false},
        {"NULL", false},
        {"XCON", false},
        {"NUL/x", false},
        {"", false},
        {"LPT", false},
        {"A.CON", false},
        // Superscript digits name ports too, in UTF-8 or as a station's single byte.
        {"COM\xC2\xB9", true},
        {"lpt\xC2\xB2.txt", true},
        {"Com\xB3", true},
        {"LPT\xC2\xB9 .X", true},
        {"COM\xC2\xB4", false},
        {"COM\xC2\xB9\xC2\xB9", false},
        {"COM\xC2", false},
    };
    for (const auto& [path, reserved] : cases) {
        EXPECT_EQ(names_reserved_device(path), reserved) << path;
    }
}

TEST(HostFile, StreamNamesAreToldFromADriveLetter) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"X.TXT:S", true}, {"C:\\dir\\X.TXT:S:$DATA", true},
        {"dir/:", true},   {"C:\\dir\\X.TXT", false},
        {"C:X.TXT", true}, {"C:/dir/X", false},
    };
    for (const auto& [path, stream] : cases) {
        EXPECT_EQ(names_stream(path), stream) << path;
    }
}

TEST(HostFile, Utf8PathsReachTheFileSystemUnchanged) {
    TempStartDirectory dir;
    for (const std::string name : {"Élèves", "Ωmega", "日本"}) {
        const std::string directory = path_text(dir.path()) + path_separator + name;
        ASSERT_TRUE(fs::create_directory(host_path(directory))) << name;
        const std::string path = directory + path_separator + "X.DAT";
        auto file = HostFile::open(path, HostFile::Mode::create);
        ASSERT_TRUE(file) << name;
        ASSERT_TRUE(file->write_at(0, some_bytes));
        file->close();
        EXPECT_EQ(file_status(path).value_or(FileStatus{}).size, some_bytes.size()) << name;
        EXPECT_EQ(find_host_file(directory + path_separator, "x.dat"),
                  directory + path_separator + on_host<std::string>("X.DAT", "x.dat"))
            << name;
        // The directory has the name the text gives, as the host lists it.
        bool listed = false;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            listed = listed || path_text(entry.path().filename()) == name;
        }
        EXPECT_TRUE(listed) << name;
    }
}

// Why an open failed: each reason made by what the open meets.
using Reason = OpenFailure::Reason;

struct ReasonCase {
    const char* name;
    // Makes what the open meets in the directory; returns the path to open.
    fs::path (*make)(const fs::path& directory);
    Mode mode;
    Links links;
    Reason reason;
};

fs::path plain_file(const fs::path& directory) {
    write_file(directory / "plain.dat", some_bytes);
    return directory / "plain.dat";
}

const ReasonCase reason_cases[] = {
    {"missing_file", [](const fs::path& d) { return d / "none.dat"; }, Mode::read, Links::follow,
     Reason::missing},
    {"missing_folder", [](const fs::path& d) { return d / "none" / "x.dat"; }, Mode::create,
     Links::follow, Reason::missing},
    {"directory",
     [](const fs::path& d) {
         fs::create_directory(d / "sub");
         return d / "sub";
     },
     Mode::read, Links::follow, Reason::not_regular},
    {"directory_for_writing",
     [](const fs::path& d) {
         fs::create_directory(d / "sub");
         return d / "sub";
     },
     Mode::read_write, Links::follow, Reason::not_regular},
    {"created_but_there", plain_file, Mode::create_new, Links::follow, Reason::other},
#ifndef _WIN32
    // Windows says "invalid name", and Wine "not found", for a name longer than a volume takes.
    {"name_too_long", [](const fs::path& d) { return d / std::string(300, 'n'); }, Mode::read,
     Links::follow, Reason::other},
    {"link_refused",
     [](const fs::path& d) {
         fs::create_symlink(plain_file(d), d / "link.dat");
         return d / "link.dat";
     },
     Mode::read_write, Links::refuse, Reason::not_regular},
    {"fifo_read",
     [](const fs::path& d) {
         ::mkfifo((d / "fifo").c_str(), 0644);
         return d / "fifo";
     },
     Mode::read, Links::follow, Reason::not_regular},
    // Opened for writing, a FIFO that no program reads would wait for a reader.
    {"fifo_append",
     [](const fs::path& d) {
         ::mkfifo((d / "fifo").c_str(), 0644);
         return d / "fifo";
     },
     Mode::append, Links::follow, Reason::would_block},
#endif
};

class OpenFailureReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(OpenFailureReason, IsTold) {
    const ReasonCase& c = GetParam();
    TempDirectory dir;
    const fs::path path = c.make(dir.path());
    OpenFailure failure;
    EXPECT_FALSE(HostFile::open(path_text(path), c.mode, c.links, failure));
    EXPECT_EQ(failure.reason, c.reason);
    // The host's own words come with every failure the host reported.
    if (c.reason == Reason::missing) {
        EXPECT_NE(failure.system_error, 0u);
        EXPECT_FALSE(failure.system_text().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFailureReason, ::testing::ValuesIn(reason_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Held by another program (its station, for a mailbox): the open would have to wait.
TEST(HostFile, AFileHeldByAnotherProgramWouldBlock) {
    TempDirectory dir;
    const fs::path path = plain_file(dir.path());
    BusyFile busy(path);
    if (!busy.held()) {
        GTEST_SKIP() << "this host refuses to hold a file for another program";
    }
    OpenFailure failure;
    EXPECT_FALSE(HostFile::open(path_text(path), Mode::read_write, Links::refuse, failure));
    EXPECT_EQ(failure.reason, Reason::would_block);
}

#ifndef _WIN32
// A file its modes keep from the user: root may write anything, so as root the open is made by
// a child process under another user id (that of nobody; no passwd entry is needed).
TEST(HostFile, AFileTheUserMayNotUseIsNotAllowed) {
    TempDirectory dir;
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path read_only = plain_file(dir.path());
    fs::permissions(read_only,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto reason_of_open = [&](Mode mode) {
        OpenFailure failure;
        return HostFile::open(read_only.string(), mode, Links::refuse, failure)
                   ? std::optional<Reason>()
                   : failure.reason;
    };
    for (const Mode mode : {Mode::read_write, Mode::create, Mode::append}) {
        SCOPED_TRACE(static_cast<int>(mode));
        if (::geteuid() != 0) {
            EXPECT_EQ(reason_of_open(mode), Reason::not_allowed);
            continue;
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            constexpr uid_t nobody = 65534;
            const auto reason = ::setgid(nobody) == 0 && ::setuid(nobody) == 0
                                    ? reason_of_open(mode)
                                    : std::nullopt;
            ::_exit(reason ? static_cast<int>(*reason) : 100);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(Reason::not_allowed));
    }
}
#endif

}  // namespace
}  // namespace quorvel::test
