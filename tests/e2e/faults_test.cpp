// The real quorvel-console under host faults: a full disk, a file-size limit, unit directories
// and open files taken away, mailboxes cut short, an unwritable printer, a crash after
// acknowledged writes. A station always learns of a failure from its error code, never from a
// false success, and the server goes on serving the other stations.
#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string_view>
#include <thread>

#include "client/server_process.hpp"
#include "protocol/error_code.hpp"
#include "protocol/reply_layout.hpp"
#include "protocol/task_codes.hpp"
#include "support/disk_station.hpp"
#include "support/station_exchange.hpp"

namespace quorvel::test {
namespace {

using client::ServerProcess;

constexpr int other_station = 31;

std::uint32_t end_position_of(const Bytes& file) {
    return file.size() < 22
               ? 0
               : file[19] | std::uint32_t{file[20]} << 8 | std::uint32_t{file[21]} << 16;
}

Bytes random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

client::ServerOptions file_size_limit(std::uint64_t bytes) {
    client::ServerOptions options;
    options.file_size_limit = bytes;
    return options;
}

// The server in a start directory whose A: holds NR3.DAT.
struct Served {
    explicit Served(const client::ServerOptions& options = {}) {
        write_file(dir.system_dir() / "NR3.DAT", nr3_dat({{"APP", 1, "APP", "BIN"}}));
        start(options);
    }
    void start(const client::ServerOptions& options = {}) {
        server.emplace(QUORVEL_CONSOLE_BINARY, dir.path(), options);
        ASSERT_TRUE(server->wait_for_log_line("Le nanoréseau est initialisé."));
    }
    // One request of a station; the reply bytes (byte 64 and what it announces).
    Bytes ask(int station, const Bytes& bytes) {
        const Bytes after = post_and_wait(dir.mailbox(station), bytes);
        if (after.size() <= 64) {
            ADD_FAILURE() << "no reply for station " << station;
            return {};
        }
        return reply_of(after);
    }
    Bytes mailbox_after(int station, const Bytes& bytes) {
        return post_and_wait(dir.mailbox(station), bytes);
    }
    // Another station is served as before: the process lives and sysinf gets its reply. Two of
    // them apart mean a whole rotation: every other station was visited in between.
    void expect_still_serving() {
        EXPECT_EQ(server->wait_for_exit(std::chrono::milliseconds(0)), -1) << "the server ended";
        EXPECT_EQ(ask(other_station, request(9, task::sysinf)), (Bytes{7, 0, 3, 3, 0, 0, 3, 0}));
    }

    TempStartDirectory dir;
    std::optional<ServerProcess> server;
};

Bytes imprim_request(const std::string& text) {
    Bytes bytes = request(9, task::imprim);
    bytes.push_back(static_cast<std::uint8_t>(text.size() >> 8));
    bytes.push_back(static_cast<std::uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

Bytes read_all(Served& served, int station, std::uint8_t number, std::size_t length) {
    Bytes data;
    while (data.size() < length) {
        const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(24576, length));
        const Bytes after = served.mailbox_after(
            station,
            transfer_request(task::lirfi, number, static_cast<std::uint32_t>(data.size()), count));
        if (after.size() < 128) {
            ADD_FAILURE() << "no lirfi reply";
            return data;
        }
        const std::size_t returned = read_be16(after, lirfi_reply::returned);
        if (returned == 0) {
            break;
        }
        const Bytes chunk = slice(after, 128, returned);
        data.insert(data.end(), chunk.begin(), chunk.end());
    }
    return data;
}

// The server runs under RLIMIT_FSIZE; it must not die of SIGXFSZ but refuse the write.
TEST(FaultsEndToEnd, FileSizeLimitTurnsWritesIntoErrors) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no limit on the size of the files a process writes";
#endif
    Served served(file_size_limit(65536));
    const Bytes original = random_bytes(60000, 1);
    write_file(served.dir.work_dir() / "BIG.DAT", disk_file(original, 2, 0));
    ASSERT_EQ(served.ask(3, file_request(task::ouvfe, 2, "BIG", "DAT")),
              (Bytes{7, 0, 1, 2, 0, 0, 0xEA, 0x60}));

    // From the data end across the limit (a part goes to the host) and wholly past it: refused,
    // the header and the data length stay.
    for (const std::uint32_t offset : {60000u, 70000u}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(served.ask(3, transfer_request(task::ecrfi, 1, offset, 10000,
                                                 random_bytes(10000, offset))),
                  (Bytes{1, 134}));
        EXPECT_EQ(served.ask(3, transfer_request(task::lirfi, 1, 60000, 10)),
                  (Bytes{3, 149, 0, 0}));
        EXPECT_EQ(end_position_of(read_file(served.dir.work_dir() / "BIG.DAT")), 60128u);
    }
    // A write within the limit still goes through.
    const Bytes patch = random_bytes(100, 7);
    EXPECT_EQ(served.ask(3, transfer_request(task::ecrfi, 1, 10, 100, patch)), (Bytes{1, 0}));
    Bytes expected = original;
    std::copy(patch.begin(), patch.end(), expected.begin() + 10);
    EXPECT_EQ(read_all(served, 3, 1, 60000), expected);
    served.expect_still_serving();
}

// Under a limit below the size of a header, crefi cannot write its header and imprim cannot
// append its text: both answer an error, and crefi keeps no logical file number.
TEST(FaultsEndToEnd, FileSizeLimitBelowAHeaderFailsCreationAndPrinting) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no limit on the size of the files a process writes";
#endif
    Served served(file_size_limit(100));
    write_file(served.dir.work_dir() / "OLD.DAT", disk_file(numbered(10), 3, 4));
    EXPECT_EQ(served.ask(4, crefi_request(2, "NEW", "DAT", 6, 7)),
              (Bytes{7, 134, 0, 6, 7, 0, 0, 0}));
    EXPECT_EQ(served.ask(4, file_request(task::ouvfl, 2, "OLD", "DAT")),
              (Bytes{7, 0, 1, 3, 4, 0, 0, 10}));
    EXPECT_EQ(served.ask(4, imprim_request(std::string(200, 'x'))), (Bytes{1, 167}));
    EXPECT_TRUE(served.server->wait_for_log_line(std::string(16, ' ') +
                                                 "0 caractères imprimés, code erreur 167"));
    served.expect_still_serving();
}

#ifndef _WIN32
// A tmpfs mounted on B: in a mount namespace of this test process alone (the server inherits
// it); it goes away with the process.
bool mount_small_work_unit(const std::filesystem::path& work_dir) {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", work_dir.c_str(), "tmpfs", 0, "size=256k") == 0;
}

// Fills the file system of directory to its last byte; returns the filler's path.
std::filesystem::path fill_up(const std::filesystem::path& directory) {
    const auto filler = directory / "FILLER";
    std::FILE* out = std::fopen(filler.c_str(), "wb");
    const Bytes block(4096, 0xAA);
    while (std::fwrite(block.data(), 1, block.size(), out) == block.size() &&
           std::fflush(out) == 0) {
    }
    std::fclose(out);
    for (const Bytes one(1, 0xAA);;) {  // the last partial page
        std::FILE* more = std::fopen(filler.c_str(), "ab");
        const bool written = std::fwrite(one.data(), 1, 1, more) == 1 && std::fflush(more) == 0;
        std::fclose(more);
        if (!written) {
            break;
        }
    }
    return filler;
}

#endif

TEST(FaultsEndToEnd, FullDiskTurnsWritesAndCreationsIntoErrors) {
#ifdef _WIN32
    GTEST_SKIP() << "a small private file system for B: needs a Linux mount namespace";
#else
    TempStartDirectory scratch;  // unshare before any thread of this process starts
    if (!mount_small_work_unit(scratch.work_dir())) {
        GTEST_SKIP() << "no private tmpfs here (needs CAP_SYS_ADMIN)";
    }
    struct Unmount {
        std::filesystem::path point;
        ~Unmount() { ::umount2(point.c_str(), MNT_DETACH); }
    } unmount{scratch.work_dir()};
    write_file(scratch.system_dir() / "NR3.DAT", nr3_dat({{"APP", 1, "APP", "BIN"}}));
    ServerProcess server(QUORVEL_CONSOLE_BINARY, scratch.path());
    ASSERT_TRUE(server.wait_for_log_line("Le nanoréseau est initialisé."));
    const auto ask = [&](int station, const Bytes& bytes) {
        const Bytes after = post_and_wait(scratch.mailbox(station), bytes);
        return after.size() > 64 ? reply_of(after) : Bytes{};
    };

    ASSERT_EQ(ask(5, crefi_request(2, "DATA", "DAT", 1, 0)), (Bytes{7, 0, 1, 1, 0, 0, 0, 0}));
    const auto filler = fill_up(scratch.work_dir());

    const Bytes data = random_bytes(20000, 3);
    EXPECT_EQ(ask(5, transfer_request(task::ecrfi, 1, 0, 20000, data)), (Bytes{1, 134}));
    EXPECT_EQ(ask(5, transfer_request(task::lirfi, 1, 0, 10)), (Bytes{3, 149, 0, 0}));
    EXPECT_EQ(end_position_of(read_file(scratch.work_dir() / "DATA.DAT")), 128u);
    EXPECT_EQ(ask(6, crefi_request(2, "OTHER", "DAT", 1, 0)), (Bytes{7, 134, 0, 1, 0, 0, 0, 0}));

    // Once there is room again, the same number takes the same write.
    std::filesystem::remove(filler);
    EXPECT_EQ(ask(5, transfer_request(task::ecrfi, 1, 0, 20000, data)), (Bytes{1, 0}));
    EXPECT_EQ(read_file(scratch.work_dir() / "DATA.DAT"), disk_file(data, 1, 0));
    EXPECT_EQ(ask(6, crefi_request(2, "OTHER", "DAT", 1, 0)), (Bytes{7, 0, 2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(ask(other_station, request(9, task::sysinf)), (Bytes{7, 0, 3, 3, 0, 0, 3, 0}));
    server.command("q");
    EXPECT_EQ(server.wait_for_exit(), 0);
#endif
}

// B: goes away under the stations' feet: renamed with a plain file in its place, or removed.
// Files still open keep working on their own inodes; everything that names B: fails cleanly.
TEST(FaultsEndToEnd, UnitDirectoryTakenAwayWhileStationsWork) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows refuses to take away a directory or name the server holds open "
                    "(a file opened in it); its own expectations are not written yet";
#endif
    for (const bool replace_by_file : {true, false}) {
        SCOPED_TRACE(replace_by_file ? "replaced by a file" : "removed");
        Served served;
        const auto work = served.dir.work_dir();
        write_file(work / "DATA.DAT", disk_file(numbered(1000), 1, 0));
        ASSERT_EQ(served.ask(7, file_request(task::ouvfe, 2, "DATA", "DAT")),
                  (Bytes{7, 0, 1, 1, 0, 0, 3, 232}));

        const auto moved = served.dir.path() / "b.moved";
        if (replace_by_file) {
            std::filesystem::rename(work, moved);
            write_text(work, "not a directory");
        } else {
            std::filesystem::remove_all(work);
        }
        const Bytes patch = random_bytes(50, 9);
        EXPECT_EQ(served.ask(7, transfer_request(task::ecrfi, 1, 990, 50, patch)), (Bytes{1, 0}));
        Bytes expected = numbered(1000);
        expected.resize(990);
        expected.insert(expected.end(), patch.begin(), patch.end());
        EXPECT_EQ(read_all(served, 7, 1, 2000), expected);
        if (replace_by_file) {  // the acknowledged bytes are in the file
            EXPECT_EQ(read_file(moved / "DATA.DAT"), disk_file(expected, 1, 0));
        }

        EXPECT_EQ(served.ask(8, crefi_request(2, "NEW", "DAT", 1, 0)),
                  (Bytes{7, 134, 0, 1, 0, 0, 0, 0}));
        EXPECT_EQ(served.ask(8, file_request(task::ouvfl, 2, "DATA", "DAT")),
                  (Bytes{7, 134, 0, 0, 0, 0, 0, 0}));
        Bytes chbin = file_request(task::chbin, 2, "DATA", "DAT");
        EXPECT_EQ(served.ask(8, chbin), (Bytes{4, 134, 0, 0, 0}));
        Bytes listing = request(9, task::catp);
        listing[4] = 1;  // buffer of 256 bytes
        listing[11] = 2;
        std::fill(listing.begin() + 12, listing.begin() + 23, '?');
        EXPECT_EQ(served.ask(8, listing), (Bytes{4, 161, 0, 0, 1}));
        EXPECT_EQ(served.ask(7, number_request(task::ferfi, 1)), (Bytes{1, 0}));

        // B: back as a new directory: not the directory chosen for it, so nothing is created
        // there until the operator chooses it again.
        std::filesystem::remove(work);
        std::filesystem::create_directory(work);
        EXPECT_EQ(served.ask(8, crefi_request(2, "NEW", "DAT", 1, 0)).at(1),
                  static_cast<std::uint8_t>(ErrorCode::not_found));
        EXPECT_FALSE(std::filesystem::exists(work / "NEW.DAT"));
        // The console shows the units at start-up and again once the browse is done.
        served.server->command("b " + work.string());
        const std::string shown = "Disquette B: " + work.string() + std::string(1, path_separator);
        const auto shown_twice = [&] {
            const std::string text = served.server->stderr_text();
            const std::size_t first = text.find(shown);
            return first != std::string::npos &&
                   text.find(shown, first + shown.size()) != std::string::npos;
        };
        for (int wait = 0; wait < 1000 && !shown_twice(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(shown_twice()) << served.server->stderr_text();
        EXPECT_EQ(served.ask(8, crefi_request(2, "NEW", "DAT", 1, 0)),
                  (Bytes{7, 0, 1, 1, 0, 0, 0, 0}));
        served.expect_still_serving();
    }
}

// A file cut short under an open number reads 255 where its bytes are missing; a deleted
// file stays readable through the number that holds it.
TEST(FaultsEndToEnd, FileTruncatedOrDeletedWhileOpen) {
    Served served;
    const auto work = served.dir.work_dir();
    const Bytes original = random_bytes(1000, 11);
    write_file(work / "CUT.DAT", disk_file(original, 1, 0));
    write_file(work / "GONE.DAT", disk_file(original, 1, 0));
    ASSERT_EQ(served.ask(9, file_request(task::ouvfe, 2, "CUT", "DAT"))[2], 1);
    ASSERT_EQ(served.ask(9, file_request(task::ouvfl, 2, "GONE", "DAT"))[2], 2);

    std::filesystem::resize_file(work / "CUT.DAT", 128 + 50);
    std::filesystem::remove(work / "GONE.DAT");

    Bytes expected(original.begin(), original.begin() + 50);
    expected.resize(1000, 0xFF);
    EXPECT_EQ(read_all(served, 9, 1, 1000), expected);
    EXPECT_EQ(read_all(served, 9, 2, 1000), original);

    // A write past the cut: the host fills the gap with zeros; the data length stays 1000.
    const Bytes patch = random_bytes(10, 12);
    EXPECT_EQ(served.ask(9, transfer_request(task::ecrfi, 1, 500, 10, patch)), (Bytes{1, 0}));
    std::fill(expected.begin() + 50, expected.begin() + 500, 0);
    std::copy(patch.begin(), patch.end(), expected.begin() + 500);
    EXPECT_EQ(read_all(served, 9, 1, 1000), expected);

#ifndef _WIN32
    // Windows keeps the name of a deleted file while it is open, unless the file system deletes
    // the POSIX way (NTFS since Windows 10 1709; not Wine): either answer is right there.
    EXPECT_EQ(served.ask(10, file_request(task::ouvfl, 2, "GONE", "DAT")),
              (Bytes{7, 134, 0, 0, 0, 0, 0, 0}));
#endif
    // chbin of the cut file: its header is whole, its missing data come as 255.
    const Bytes after = served.mailbox_after(10, file_request(task::chbin, 2, "CUT", "DAT"));
    ASSERT_GE(after.size(), 128u + 1000);
    EXPECT_EQ(reply_of(after), (Bytes{4, 0, 0, 0, 0}));
    EXPECT_EQ(slice(after, 128, 1000), expected);
    served.expect_still_serving();
}

// Mailboxes cut short, deleted and written again between the ticks, also in a tight loop
// while another station works.
TEST(FaultsEndToEnd, MailboxTruncatedOrDeletedBetweenTicks) {
    Served served;
    const auto mailbox = served.dir.mailbox(4);

    // 0 and 1 bytes: never a pending request, left as they are.
    for (const Bytes& cut : {Bytes{}, Bytes{5}}) {
        write_file(mailbox, cut);
        served.expect_still_serving();
        served.expect_still_serving();
        EXPECT_EQ(read_file(mailbox), cut);
    }
    // 2 bytes, pending: the unknown-command reply extends the file to 66 bytes.
    const Bytes after = served.mailbox_after(4, Bytes{5, 0});
    ASSERT_EQ(after.size(), 66u);
    EXPECT_EQ(slice(after, 64, 2), (Bytes{1, 0}));
    // Deleted: skipped; written again: served.
    std::filesystem::remove(mailbox);
    served.expect_still_serving();
    served.expect_still_serving();
    EXPECT_FALSE(std::filesystem::exists(mailbox));
    EXPECT_EQ(served.ask(4, request(9, task::sysinf)), (Bytes{7, 0, 3, 3, 0, 0, 3, 0}));

    // An ecrfi whose data area the station cut short: the missing bytes are written as 255.
    write_file(served.dir.work_dir() / "DATA.DAT", disk_file({}, 1, 0));
    ASSERT_EQ(served.ask(4, file_request(task::ouvfe, 2, "DATA", "DAT"))[1], 0);
    const Bytes short_request = transfer_request(task::ecrfi, 1, 0, 100, numbered(12));
    EXPECT_EQ(served.ask(4, short_request), (Bytes{1, 0}));
    Bytes expected = numbered(12);
    expected.resize(100, 0xFF);
    EXPECT_EQ(read_file(served.dir.work_dir() / "DATA.DAT"), disk_file(expected, 1, 0));

    // Station 5's mailbox cut, deleted and rewritten as fast as possible while station 6 works:
    // the storm of changes never holds the server away from station 6.
    std::atomic<bool> stop{false};
    std::thread vandal([&] {
        const auto victim = served.dir.mailbox(5);
        std::mt19937 generator(5);
        std::error_code ignored;
        for (int round = 0; !stop; ++round) {
            switch (round % 5) {
                case 0:
                    std::filesystem::remove(victim, ignored);
                    break;
                case 1:
                    write_file(victim, request(9, task::sysinf));
                    break;
                default:
                    std::filesystem::resize_file(victim, generator() % 140, ignored);
                    break;
            }
        }
    });
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(served.ask(6, request(9, task::sysinf)), (Bytes{7, 0, 3, 3, 0, 0, 3, 0}));
    }
    stop = true;
    vandal.join();
    served.expect_still_serving();
}

// The printer spool is a directory, or a link to a device that refuses every byte: imprim
// answers ERR_PRINTER and logs nothing printed; once the spool is a file again, texts land.
TEST(FaultsEndToEnd, UnwritablePrinterAnswersPrinterError) {
    Served served;
    const auto spool = served.dir.path() / "quorvelprinter.txt";
    const std::vector<std::function<void()>> breakages{
        [&] { std::filesystem::create_directory(spool); },
    // Windows has no /dev/full, and a symbolic link there needs a privilege.
#ifndef _WIN32
        [&] { std::filesystem::create_symlink("/dev/full", spool); },
        [&] { std::filesystem::create_symlink(served.dir.path() / "no/such/dir/x", spool); },
#endif
    };
    for (std::size_t i = 0; i < breakages.size(); ++i) {
        SCOPED_TRACE(i);
        breakages[i]();
        EXPECT_EQ(served.ask(12, imprim_request("HELLO")), (Bytes{1, 167}));
        std::filesystem::remove(spool);
    }
    // The station may see its reply before the server's last log line reaches the pipe.
    const std::string refused = std::string(16, ' ') + "0 caractères imprimés, code erreur 167";
    int refusals_seen = 0;
    EXPECT_TRUE(served.server->wait_for_log([&](const std::string& line) {
        return line == refused && ++refusals_seen == static_cast<int>(breakages.size());
    }));
    const auto lines = served.server->log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), refused),
              static_cast<std::ptrdiff_t>(breakages.size()));
    EXPECT_EQ(served.ask(12, imprim_request("HELLO")), (Bytes{1, 0}));
    EXPECT_EQ(read_file(spool), (Bytes{'H', 'E', 'L', 'L', 'O'}));
    served.expect_still_serving();
}

// Every write a station saw acknowledged is in the file after a SIGKILL, and the restarted
// server hands it back.
TEST(FaultsEndToEnd, AcknowledgedWritesSurviveAKillAndARestart) {
    Served served;
    write_file(served.dir.work_dir() / "OLD.DAT", disk_file(random_bytes(5000, 20), 1, 0));
    ASSERT_EQ(served.ask(2, crefi_request(2, "LOG", "DAT", 1, 0))[1], 0);
    ASSERT_EQ(served.ask(3, file_request(task::ouvfe, 2, "OLD", "DAT"))[1], 0);

    Bytes log_model;
    Bytes old_model = random_bytes(5000, 20);
    std::mt19937 generator(21);
    for (int round = 0; round < 12; ++round) {
        const Bytes chunk = random_bytes(1000 + generator() % 9000, static_cast<unsigned>(round));
        const auto count = static_cast<std::uint16_t>(chunk.size());
        ASSERT_EQ(served.ask(2, transfer_request(task::ecrfi, 1,
                                                 static_cast<std::uint32_t>(log_model.size()),
                                                 count, chunk)),
                  (Bytes{1, 0}));
        log_model.insert(log_model.end(), chunk.begin(), chunk.end());
        const auto at =
            static_cast<std::uint32_t>(generator() % 6000);  // inside, across or past the end
        const Bytes patch = random_bytes(500, static_cast<unsigned>(100 + round));
        ASSERT_EQ(served.ask(3, transfer_request(task::ecrfi, 2, at, 500, patch)), (Bytes{1, 0}));
        if (old_model.size() < at + patch.size()) {
            old_model.resize(at + patch.size(), 0);
        }
        std::copy(patch.begin(), patch.end(), old_model.begin() + at);
    }
    served.server->send_signal(client::kill_signal);
    EXPECT_EQ(served.server->wait_for_exit(), 128 + client::kill_signal);

    EXPECT_EQ(read_file(served.dir.work_dir() / "LOG.DAT"), disk_file(log_model, 1, 0));
    EXPECT_EQ(read_file(served.dir.work_dir() / "OLD.DAT"), disk_file(old_model, 1, 0));

    served.server.reset();
    served.start();
    const auto length = static_cast<std::uint32_t>(log_model.size());
    EXPECT_EQ(served.ask(2, file_request(task::ouvfl, 2, "LOG", "DAT")),
              (Bytes{7, 0, 1, 1, 0, static_cast<std::uint8_t>(length >> 16),
                     static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)}));
    EXPECT_EQ(read_all(served, 2, 1, log_model.size()), log_model);
    served.expect_still_serving();
}

}  // namespace
}  // namespace quorvel::test
