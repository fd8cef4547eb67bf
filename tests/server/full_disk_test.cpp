// What a full disk does to the server: every refused write leaves its file as it was (the
// printer spool, a disk file's data and length, a new disk file, quorvel.ini), the station gets
// its error, and the operator is told once per file and reason, in the system's words, outside
// the EventLog. The disk is a small tmpfs filled up (Linux, as root).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "server/config_file.hpp"
#include "support/disk_station.hpp"
#include "support/small_file_system.hpp"
#include "support/station_harness.hpp"

#ifdef __linux__
namespace quorvel::test {
namespace {

constexpr std::size_t small_size = 64 * page_bytes;
const std::string disk_full = "disque plein: No space left on device";

std::optional<Bytes> contents(const std::filesystem::path& path) {
    if (!std::filesystem::exists(path)) {
        return std::nullopt;
    }
    return read_file(path);
}

std::size_t times_told(const RecordingFrontEnd& front_end, const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        front_end.status_lines.begin(), front_end.status_lines.end(),
        [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

Bytes print_request(const Bytes& characters) {
    Bytes bytes = request(task::network_application, task::imprim, mailbox::data + 2);
    write_be16(bytes, mailbox::data, static_cast<std::uint16_t>(characters.size()));
    bytes.insert(bytes.end(), characters.begin(), characters.end());
    return bytes;
}

struct FullDiskCase {
    const char* name;
    // Before the disk fills: the files, and any request that opens them.
    std::function<void(StationHarness&)> prepare;
    Bytes request;
    Bytes reply;
    std::string file;  // in the start directory: it must stay as it was, or missing
    std::string told;  // what the operator's line names
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, RefusedWriteLeavesTheFileAsItWasAndIsToldOnce) {
    const FullDiskCase& c = GetParam();
    SmallFileSystem disk(small_size);
    if (disk.why_not()) {
        GTEST_SKIP() << *disk.why_not();
    }
    StationHarness harness;
    c.prepare(harness);
    const auto file = harness.dir().path() / c.file;
    const std::optional<Bytes> before = contents(file);
    // The station's mailbox is there, as large as its request: only the served file needs room.
    write_file(harness.dir().mailbox(2), Bytes(c.request.size(), 0));
    disk.fill();

    const std::string line = c.told + " ne peut pas être écrit (" + disk_full + ")";
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(reply_of(harness.serve(2, c.request)), c.reply);
        EXPECT_EQ(contents(file), before);
        EXPECT_EQ(times_told(harness.front_end(), line), 1u);
    }
    // The EventLog tells what it always told; the reason is the operator's alone.
    for (const std::string& logged : harness.take_log()) {
        EXPECT_EQ(logged.find("disque plein"), std::string::npos) << logged;
    }
}

const Bytes spooled(4000, 's');  // the spool's last page is partly free

INSTANTIATE_TEST_SUITE_P(
    Writes, FullDisk,
    ::testing::Values(FullDiskCase{"imprim",
                                   [](StationHarness& h) {
                                       write_file(h.dir().path() / "quorvelprinter.txt", spooled);
                                   },
                                   print_request(numbered(200)),
                                   {1, 167},
                                   "quorvelprinter.txt",
                                   "quorvelprinter.txt"},
                      // Data that would fill the file's last page and more: the length stays, and
                      // so do the header's end position and the slot's data length.
                      FullDiskCase{"ecrfi",
                                   [](StationHarness& h) {
                                       write_file(h.dir().work_dir() / "DATA.BIN",
                                                  disk_file(numbered(3872)));
                                       ASSERT_EQ(reply_of(h.serve(1, file_request(task::ouvfe, 2,
                                                                                  "DATA", "BIN"))),
                                                 (Bytes{7, 0, 1, 0, 0, 0, 0x0F, 0x20}));
                                   },
                                   transfer_request(task::ecrfi, 1, 3872, 1000, numbered(1000)),
                                   {1, 134},
                                   "b/DATA.BIN",
                                   "DATA.BIN"},
                      // A new file whose header finds no room is not left behind.
                      FullDiskCase{"crefi",
                                   [](StationHarness&) {},
                                   crefi_request(2, "NEW", "BIN", 2, 0),
                                   {7, 134, 0, 2, 0, 0, 0, 0},
                                   "b/NEW.BIN",
                                   "NEW.BIN"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Once there is room again, the print the station tries again is printed once.
TEST(FullDiskPrint, ARetryPrintsTheTextOnce) {
    SmallFileSystem disk(small_size);
    if (disk.why_not()) {
        GTEST_SKIP() << *disk.why_not();
    }
    StationHarness harness;
    const auto spool = harness.dir().path() / "quorvelprinter.txt";
    write_file(spool, spooled);
    const Bytes text = numbered(200);
    write_file(harness.dir().mailbox(2), Bytes(print_request(text).size(), 0));
    disk.fill();
    ASSERT_EQ(reply_of(harness.serve(2, print_request(text))), (Bytes{1, 167}));
    EXPECT_EQ(harness.take_log().back(), indent + "0 caractères imprimés, code erreur 167");
    std::filesystem::remove(disk.path() / "filler");
    ASSERT_EQ(reply_of(harness.serve(2, print_request(text))), (Bytes{1, 0}));
    Bytes expected = spooled;
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(read_file(spool), expected);
}

// quorvel.ini at close on a full disk: the former file stays byte for byte and the notice says
// why. The new text needs one page more than the former one holds.
TEST(FullDiskConfig, TheFormerFileStaysAndTheNoticeSaysWhy) {
    SmallFileSystem disk(small_size);
    if (disk.why_not()) {
        GTEST_SKIP() << *disk.why_not();
    }
    StationHarness harness;
    const auto ini = harness.dir().path() / "quorvel.ini";
    const std::string former = "/srv/a/\n/srv/" + std::string(4080, 'b') + "/\n";
    write_text(ini, former);
    harness.state().config.work_directory = "/srv/" + std::string(4090, 'c') + "/";
    disk.fill();
    harness.server().shut_down();
    EXPECT_EQ(read_file(ini), Bytes(former.begin(), former.end()));
    EXPECT_FALSE(std::filesystem::exists(harness.dir().path() / "quorvel.ini.tmp"));
    ASSERT_EQ(harness.front_end().notices.size(), 1u);
    EXPECT_EQ(harness.front_end().notices[0].text,
              "ERREUR: quorvel.ini n'a pas pu être enregistré, les répertoires choisis sont perdus "
              "(" +
                  disk_full + ").");
}

}  // namespace
}  // namespace quorvel::test
#endif
