// A station boots, then creates, writes, closes, reopens and reads back a file on B:, through
// the real quorvel-console.
#include <gtest/gtest.h>

#include "client/server_process.hpp"
#include "protocol/reply_layout.hpp"
#include "support/disk_station.hpp"
#include "support/station_exchange.hpp"

namespace quorvel::test {
namespace {

using client::ServerProcess;

TEST(DiskEndToEnd, BootThenWriteAndReadBackAFileOnTheWorkUnit) {
    TempStartDirectory dir;
    // The NR3.DAT entry links the name "QUORVEL APP" to APP.BIN; the boot request below asks for
    // it by that name.
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({{"QUORVEL APP", 1, "APP", "BIN"}}));
    write_file(dir.system_dir() / "APP.BIN", disk_file(numbered(500, 1)));
    ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path());
    ASSERT_TRUE(server.wait_for_log_line("Le nanoréseau est initialisé."));
    const auto mailbox = dir.mailbox(2);

    Bytes boot = request(0, 0, 128, 43);
    const std::string signature = "QUORVEL APP";
    // The name goes from byte 11, padded with spaces to 32 bytes.
    for (std::size_t i = 0; i < 32; ++i) {
        boot[11 + i] = static_cast<std::uint8_t>(i < signature.size() ? signature[i] : ' ');
    }
    Bytes after = post_and_wait(mailbox, boot);
    ASSERT_FALSE(after.empty()) << "no reply to the boot";
    EXPECT_EQ(slice(after, 0, 4), (Bytes{0, 0, 9, 0x37}));
    EXPECT_EQ(reply_of(after), (Bytes{4, 0, 0, 0, 0}));
    // The boot file's 500 bytes come back from byte 128 of the mailbox.
    EXPECT_EQ(slice(after, 128, 500), numbered(500, 1));

    // RESULT.DAT is created on unit 2. The reply gives logical number 1, which the later write,
    // close and read requests use.
    after = post_and_wait(mailbox, crefi_request(2, "RESULT", "DAT", 1, 0));
    ASSERT_FALSE(after.empty());
    ASSERT_EQ(reply_of(after), (Bytes{7, 0, 1, 1, 0, 0, 0, 0}));

    const Bytes data = numbered(30000, 17);
    // 30000 bytes are written from offset 0 in a single request.
    after = post_and_wait(mailbox, transfer_request(task::ecrfi, 1, 0, 30000, data));
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(reply_of(after), (Bytes{1, 0}));
    after = post_and_wait(mailbox, number_request(task::ferfi, 1));
    EXPECT_EQ(reply_of(after), (Bytes{1, 0}));

    after = post_and_wait(mailbox, file_request(task::ouvfl, 2, "RESULT", "DAT"));
    ASSERT_FALSE(after.empty());
    // The last two bytes, 0x75 0x30, give the file length: 30000.
    EXPECT_EQ(reply_of(after), (Bytes{7, 0, 1, 1, 0, 0, 0x75, 0x30}));
    Bytes read_back;
    // Two reads of 24576 bytes: the first is full, and the second reaches the end of the file and
    // returns 30000 − 24576 = 5424 bytes.
    for (const std::uint32_t offset : {0u, 24576u}) {
        after = post_and_wait(mailbox, transfer_request(task::lirfi, 1, offset, 24576));
        ASSERT_FALSE(after.empty());
        // Only the byte count given in the reply is taken from byte 128, so the last short read
        // adds no extra bytes.
        const std::size_t returned = read_be16(after, lirfi_reply::returned);
        const auto chunk = slice(after, 128, returned);
        read_back.insert(read_back.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(read_back, data);
    EXPECT_EQ(reply_of(after), (Bytes{3, 149, 0x15, 0x30}));  // 5424 bytes were left

    Bytes expected_file = disk_file(data, 1, 0);
    EXPECT_EQ(read_file(dir.work_dir() / "RESULT.DAT"), expected_file);
    // The 149 of that short read is also logged against logical number 1.
    EXPECT_TRUE(server.wait_for_log_line(std::string(16, ' ') + "n° logique 1, erreur 149"));
    server.command("q");
    EXPECT_EQ(server.wait_for_exit(), 0);
}

}  // namespace
}  // namespace quorvel::test
