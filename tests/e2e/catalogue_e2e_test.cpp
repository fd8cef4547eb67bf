// A station lists a unit through the real quorvel-console, block after block.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "client/server_process.hpp"
#include "protocol/reply_layout.hpp"
#include "support/disk_station.hpp"
#include "support/station_exchange.hpp"

namespace quorvel::test {
namespace {

using client::ServerProcess;

// How many times each name was delivered, by catp then cats until the listing ends.
std::map<std::string, int> list(const std::filesystem::path& mailbox, std::uint16_t buffer,
                                const std::string& filter, std::uint8_t& last_status) {
    // Counts how often each name arrives, so a name sent twice shows 2 and the map no longer
    // equals the expected map, in which every name has 1.
    std::map<std::string, int> seen;
    // The first request starts the listing with catp, and each later one continues it with cats
    // (switched below).
    std::uint8_t command = task::catp;
    // 200 calls set a limit, so a server that never ends the listing cannot keep the test running.
    for (int call = 0; call < 200; ++call) {
        const Bytes m = post_and_wait(mailbox, catalogue_request(command, buffer, filter));
        // A reply that does not reach past the trailer offset counts as no reply, and the loop
        // stops with a failure.
        if (m.size() <= catalogue_reply::trailer) {
            ADD_FAILURE() << "no reply";
            break;
        }
        // The entry count is a big-endian 16-bit value. Entries follow one another from
        // mailbox::data, entry_size bytes apart.
        const std::size_t count = read_be16(m, catalogue_reply::entry_count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto at =
                m.begin() + static_cast<std::ptrdiff_t>(mailbox::data + catalogue::entry_size * i);
            // Only the first name_size bytes of each entry form the key.
            ++seen[std::string(at, at + catalogue::name_size)];
        }
        // A nonzero error byte ends the listing. It is handed back so the caller can check which
        // status ended it.
        last_status = m[mailbox::reply_error];
        if (last_status != 0) {
            break;
        }
        command = task::cats;
    }
    return seen;
}

TEST(CatalogueEndToEnd, EveryMatchingNameOfAHundredFilesComesExactlyOnce) {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    std::map<std::string, int> expected_bas;
    std::map<std::string, int> expected_all;
    for (int i = 0; i < 100; ++i) {
        char name[16];
        // Multiples of three get TXT: 0, 3, …, 99 make 34 files, and the other 66 get BAS.
        std::snprintf(name, sizeof name, "F%03i.%s", i, i % 3 == 0 ? "TXT" : "BAS");
        // File i holds i bytes, so the files differ in size.
        write_text(dir.work_dir() / name, std::string(static_cast<std::size_t>(i), 'x'));
        char shown[16];
        // The listed form drops the dot and pads the name to eight places, for example "F000
        // TXT", eleven characters, the width of the filters below.
        std::snprintf(shown, sizeof shown, "F%03i    %s", i, i % 3 == 0 ? "TXT" : "BAS");
        expected_all[shown] = 1;
        if (i % 3 != 0) {
            expected_bas[shown] = 1;
        }
    }
    // A dot file must not be listed, because neither expected map holds it.
    write_text(dir.work_dir() / ".hidden", "x");

    ServerProcess server(QUORVEL_CONSOLE_BINARY, dir.path());
    ASSERT_TRUE(server.wait_for_log_line("Le nanoréseau est initialisé."));
    std::uint8_t status = 0;
    // The buffer size sets how many entries fit in one block; the comments below give 30 for 512
    // and 11 for 187.
    EXPECT_EQ(list(dir.mailbox(3), 512, "???????????", status), expected_all);
    EXPECT_EQ(status, 133);  // 100 entries: 30 + 30 + 30 + 10
    EXPECT_EQ(list(dir.mailbox(17), 187, "????????BAS", status), expected_bas);
    EXPECT_EQ(status, 134);  // 66 entries in six full blocks of 11; the next cats finds none
    // Log detail lines are indented by 16 spaces; this one shows that cats was logged.
    EXPECT_TRUE(server.wait_for_log_line(std::string(16, ' ') +
                                         "cats = demander le catalogue d'un disque (suite)"));
    server.command("q");
    EXPECT_EQ(server.wait_for_exit(), 0);
}

}  // namespace
}  // namespace quorvel::test
