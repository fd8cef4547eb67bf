#include "disk/catalogue.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "disk/file_descriptor.hpp"
#include "disk/open_disk_file.hpp"
#include "host/host_path.hpp"
#include "protocol/error_code.hpp"
#include "protocol/task_codes.hpp"
#include "support/disk_station.hpp"
#include "support/station_harness.hpp"
#include "text/station_charset.hpp"
#include "text/windows_1252.hpp"

namespace quorvel::test {
namespace {

constexpr std::uint8_t catp = task::catp;
constexpr std::uint8_t cats = task::cats;
constexpr std::uint8_t ok = to_byte(ErrorCode::none);
constexpr std::uint8_t end_of_catalogue = to_byte(ErrorCode::end_of_catalogue);
constexpr std::uint8_t not_found = to_byte(ErrorCode::not_found);
constexpr std::uint8_t too_small = to_byte(ErrorCode::buffer_too_small);
constexpr std::uint8_t no_catalogue = to_byte(ErrorCode::no_catalogue);
const std::string all = "???????????";

std::string name_of(const std::optional<CatalogueName>& name) {
    return name ? std::string(name->begin(), name->end()) : "(skipped)";
}

TEST(CatalogueName, EightPlusThreeCharactersFromTheFirstFullStop) {
    const std::map<std::string, std::string> cases = {
        {"TEST.BAS", "TEST    BAS"},
        {"PROGRAMM.BAS", "PROGRAMMBAS"},
        {"ABCDEFGHIJ.TXT", "ABCDEFGHTXT"},
        {"A.B.C", "A       B.C"},
        {"X.Y", "X       Y  "},
        {"README", "README     "},
        {"long.extension", "long    ext"},
        {"lower.bas", "lower   bas"},
        {".", "(skipped)"},
        {"..", "(skipped)"},
        {".profile", "(skipped)"},
    };
    for (const auto& [host, expected] : cases) {
        EXPECT_EQ(name_of(catalogue_name(host)), expected) << host;
    }
}

TEST(CatalogueName, FilterComparesEveryPositionWithCase) {
    const auto name = *catalogue_name("TEST.BAS");
    const auto filter = [](const std::string& text) {
        CatalogueName f;
        std::copy(text.begin(), text.end(), f.begin());
        return f;
    };
    EXPECT_TRUE(matches_filter(name, filter(all)));
    EXPECT_TRUE(matches_filter(name, filter("????????BAS")));
    EXPECT_TRUE(matches_filter(name, filter("TEST    BAS")));
    EXPECT_FALSE(matches_filter(name, filter("????????bas")));
    EXPECT_FALSE(matches_filter(name, filter("TES?????BAT")));
    // A space of the filter is no wildcard.
    EXPECT_FALSE(matches_filter(*catalogue_name("TESTING.BAS"), filter("TEST    BAS")));
}

struct Reply {
    std::uint8_t status;
    int count;
    std::vector<std::string> names;  // the entries' 11 characters
    Bytes mailbox;
};

class CatalogueTest : public ::testing::Test {
  protected:
    Reply ask(std::uint8_t command, std::uint16_t buffer, const std::string& filter = all,
              std::uint8_t unit = 2, int station = 3) {
        Reply reply;
        reply.mailbox = harness_.serve(station, catalogue_request(command, buffer, filter, unit));
        const Bytes& m = reply.mailbox;
        EXPECT_EQ(m[0], 0);
        EXPECT_EQ(m[64], 4);
        EXPECT_EQ(m[68], 1);
        reply.status = m[65];
        reply.count = m[66] << 8 | m[67];
        for (int i = 0; i < reply.count; ++i) {
            const auto at = static_cast<std::size_t>(128 + 17 * i);
            EXPECT_LE(at + 17, m.size());
            reply.names.emplace_back(m.begin() + static_cast<std::ptrdiff_t>(at),
                                     m.begin() + static_cast<std::ptrdiff_t>(at + 11));
        }
        return reply;
    }
    void make_files(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            write_text(harness_.dir().work_dir() / name, "x");
        }
    }
    // Lists with catp, then cats until the end; every name in the order delivered.
    std::vector<std::string> list_all(std::uint16_t buffer, const std::string& filter = all) {
        std::vector<std::string> names;
        Reply reply = ask(catp, buffer, filter);
        for (int calls = 0; calls < 1000; ++calls) {
            names.insert(names.end(), reply.names.begin(), reply.names.end());
            if (reply.status != ok) {
                break;
            }
            reply = ask(cats, buffer, filter);
        }
        return names;
    }
    // The FileDescriptorField of a request for NAME.TXT on B:, as the handlers decode it.
    FileDescriptor descriptor_of(const std::string& name) {
        const Bytes bytes = file_request(task::crefi, work_unit, name, "TXT");
        // Not a mailbox of the start directory: no tick serves it.
        const auto scratch = harness_.dir().path() / "request.bin";
        write_file(scratch, bytes);
        auto mailbox = StationMailbox::open(path_text(scratch));
        return decode_file_descriptor(read_descriptor_field(*mailbox), harness_.dir().config());
    }
    StationHarness harness_;
};

TEST_F(CatalogueTest, EntryHoldsNameSizeAndLocalDateOfLastChange) {
    const auto path = harness_.dir().work_dir() / "TEST.BAS";
    write_file(path, Bytes(300, 7));
    const std::time_t changed = 1260551000;  // December 2009
    set_modified_time(path, changed);
    const std::tm local = local_fields(changed);

    // The data area holds older bytes beyond the entry; they stay.
    Bytes bytes = request(9, catp, 200);
    std::fill(bytes.begin() + 128, bytes.end(), 0xEE);
    bytes[5] = 200;
    bytes[11] = 2;
    std::copy(all.begin(), all.end(), bytes.begin() + 12);
    harness_.take_log();
    const Bytes m = harness_.serve(4, bytes);

    EXPECT_EQ(Bytes(m.begin() + 64, m.begin() + 69), (Bytes{4, end_of_catalogue, 0, 1, 1}));
    const Bytes entry(m.begin() + 128, m.begin() + 145);
    const std::string name = "TEST    BAS";
    Bytes expected(name.begin(), name.end());
    for (const int byte : {0, 1, 44, local.tm_mday, local.tm_mon + 1, local.tm_year}) {
        expected.push_back(static_cast<std::uint8_t>(byte));
    }
    EXPECT_EQ(entry, expected);
    EXPECT_EQ(m.size(), 200u);
    EXPECT_TRUE(std::all_of(m.begin() + 145, m.end(), [](std::uint8_t b) { return b == 0xEE; }));
    const std::vector<std::string> log = harness_.take_log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1],
              std::string(16, ' ') + "catp = demander le catalogue d'un disque (appel initial)");
    EXPECT_EQ(log[2], std::string(16, ' ') + "unite B, filtre ???????????, buffer 200");
}

TEST_F(CatalogueTest, BufferSizeBoundsTheEntriesOfOneCall) {
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i) {
        files.push_back("F" + std::to_string(i) + ".DAT");
    }
    make_files(files);
    const std::vector<std::pair<std::uint16_t, std::pair<std::uint8_t, int>>> cases = {
        {0, {too_small, 0}}, {10, {too_small, 0}}, {16, {too_small, 0}},
        {17, {ok, 1}},       {33, {ok, 1}},        {34, {ok, 2}},
        {512, {ok, 30}},     {680, {ok, 40}},      {697, {end_of_catalogue, 40}},
    };
    for (const auto& [buffer, expected] : cases) {
        const Reply reply = ask(catp, buffer);
        EXPECT_EQ(reply.status, expected.first) << buffer;
        EXPECT_EQ(reply.count, expected.second) << buffer;
    }
}

TEST_F(CatalogueTest, ExactlyFilledLastBlockThenNotFoundThenNoCatalogue) {
    make_files({"A.BAS", "B.BAS", "C.BAS", "D.BAS", "E.TXT"});
    const Reply first = ask(catp, 34, "????????BAS");
    const Reply second = ask(cats, 34, "????????BAS");
    EXPECT_EQ(first.status, ok);
    EXPECT_EQ(second.status, ok);
    EXPECT_EQ(first.count + second.count, 4);
    const Reply third = ask(cats, 34, "????????BAS");
    EXPECT_EQ(third.status, not_found);
    EXPECT_EQ(third.count, 0);
    EXPECT_FALSE(harness_.state().catalogue_cursors.slot(3).has_value());
    EXPECT_EQ(ask(cats, 34, "????????BAS").status, no_catalogue);

    std::set<std::string> names(first.names.begin(), first.names.end());
    names.insert(second.names.begin(), second.names.end());
    EXPECT_EQ(names,
              (std::set<std::string>{"A       BAS", "B       BAS", "C       BAS", "D       BAS"}));
}

TEST_F(CatalogueTest, EveryMatchingNameIsDeliveredOnceWhateverTheBlockSize) {
    std::set<std::string> expected;
    for (int i = 0; i < 25; ++i) {
        const std::string base = "N" + std::to_string(i);
        make_files({base + ".BAS", base + ".txt"});
        expected.insert(base + std::string(8 - base.size(), ' ') + "BAS");
    }
    make_files({".hidden.BAS"});
    for (const std::uint16_t buffer : std::initializer_list<std::uint16_t>{17, 50, 512}) {
        const std::vector<std::string> names = list_all(buffer, "????????BAS");
        EXPECT_EQ(names.size(), expected.size()) << buffer;
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected) << buffer;
    }
}

TEST_F(CatalogueTest, NoCursorBeforeCatpAndAfterAFailedOpen) {
    make_files({"A.BAS"});
    EXPECT_EQ(ask(cats, 512).status, no_catalogue);
    // A directory without a matching name ends the listing at once.
    const Reply none = ask(catp, 512, "????????XYZ");
    EXPECT_EQ(none.status, not_found);
    EXPECT_EQ(ask(cats, 512).status, no_catalogue);
    // A unit directory that does not exist.
    harness_.state().config.work_directory = (harness_.dir().path() / "missing/").string();
    EXPECT_EQ(ask(catp, 512).status, no_catalogue);
    EXPECT_EQ(ask(catp, 10).status, too_small);
    // An empty directory text is an invalid unit.
    harness_.state().config.work_directory.clear();
    EXPECT_EQ(ask(catp, 512).status, 128);
}

TEST_F(CatalogueTest, TooSmallBufferStillOpensTheCursor) {
    make_files({"A.BAS", "B.BAS"});
    EXPECT_EQ(ask(catp, 10).status, too_small);
    const Reply reply = ask(cats, 512);
    EXPECT_EQ(reply.status, end_of_catalogue);
    EXPECT_EQ(reply.count, 2);
}

TEST_F(CatalogueTest, InvalidUnitLeavesTheCursorAlone) {
    make_files({"A.BAS", "B.BAS"});
    const Reply first = ask(catp, 17);
    ASSERT_EQ(first.count, 1);
    harness_.take_log();
    const Reply invalid = ask(catp, 512, all, 3);
    EXPECT_EQ(Bytes(invalid.mailbox.begin() + 64, invalid.mailbox.begin() + 69),
              (Bytes{4, 128, 0, 0, 1}));
    EXPECT_EQ(invalid.mailbox.size(), 128u);  // no entry written
    EXPECT_EQ(harness_.take_log().back(),
              std::string(16, ' ') + "unite ?, filtre ???????????, buffer 512");
    const Reply rest = ask(cats, 512);
    EXPECT_EQ(rest.status, end_of_catalogue);
    ASSERT_EQ(rest.count, 1);
    EXPECT_NE(rest.names[0], first.names[0]);
}

TEST_F(CatalogueTest, CatpStartsAgainAndEachStationHasItsOwnCursor) {
    make_files({"A.BAS", "B.BAS", "C.BAS"});
    const Reply first = ask(catp, 17, all, 2, 5);
    ask(cats, 17, all, 2, 5);
    EXPECT_EQ(ask(catp, 17, all, 2, 5).names, first.names);
    // Station 6 lists the whole directory; station 5's listing goes on where it was.
    EXPECT_EQ(ask(catp, 512, all, 2, 6).count, 3);
    const Reply rest = ask(cats, 512, all, 2, 5);
    EXPECT_EQ(rest.status, end_of_catalogue);
    EXPECT_EQ(rest.count, 2);
}

TEST_F(CatalogueTest, FilterLettersMatchOnlyTheSameCase) {
    make_files({"test.bas", "TEST.BAS", "TEST.TXT", "OTHER.BAS"});
    const auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    // Where the host ignores case, TEST.BAS is test.bas, written first.
    using Names = std::vector<std::string>;
    const struct {
        const char* filter;
        Names on_posix, on_windows;
    } cases[] = {
        {"????????BAS", {"OTHER   BAS", "TEST    BAS"}, {"OTHER   BAS"}},
        {"TEST???????", {"TEST    BAS", "TEST    TXT"}, {"TEST    TXT"}},
        {"test????bas", {"test    bas"}, {"test    bas"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sorted(list_all(512, c.filter)), on_host(c.on_posix, c.on_windows)) << c.filter;
    }
    // A zero byte ends the filter in the log line only.
    harness_.take_log();
    std::string with_zero = all;
    with_zero[4] = '\0';
    EXPECT_EQ(ask(catp, 512, with_zero).status, not_found);
    EXPECT_EQ(harness_.take_log().back(),
              std::string(16, ' ') + "unite B, filtre ????, buffer 512");
}

TEST_F(CatalogueTest, SubdirectoriesLargeFilesAndUnreadableStatus) {
    const auto dir = harness_.dir().work_dir();
    std::filesystem::create_directory(dir / "SUB.DIR");
    std::filesystem::create_directory(dir / ".git");
    write_file(dir / "BIG.DAT", {});
    std::filesystem::resize_file(dir / "BIG.DAT", 16777216 + 300);  // sparse

    const Reply reply = ask(catp, 512);
    ASSERT_EQ(reply.count, 2);
    std::map<std::string, Bytes> entries;
    for (int i = 0; i < 2; ++i) {
        const auto at = reply.mailbox.begin() + 128 + 17 * i;
        entries[reply.names[static_cast<std::size_t>(i)]] = Bytes(at + 11, at + 17);
    }
    const auto sub_size = static_cast<std::uint32_t>(host_reported_size(dir / "SUB.DIR"));
    ASSERT_TRUE(entries.count("SUB     DIR"));
    EXPECT_EQ(entries["SUB     DIR"][0], static_cast<std::uint8_t>(sub_size >> 16));
    EXPECT_EQ(entries["SUB     DIR"][1], static_cast<std::uint8_t>(sub_size >> 8));
    EXPECT_EQ(entries["SUB     DIR"][2], static_cast<std::uint8_t>(sub_size));
    EXPECT_NE(entries["SUB     DIR"][3], 0);  // a day of the month
    ASSERT_TRUE(entries.count("BIG     DAT"));
    EXPECT_EQ(Bytes(entries["BIG     DAT"].begin(), entries["BIG     DAT"].begin() + 3),
              (Bytes{0, 1, 44}));

    // cats naming unit A looks the names up there, where they do not exist: size and date 0.
    make_files({"A.BAS", "B.BAS"});
    ask(catp, 17);
    const Reply other_unit = ask(cats, 17, all, 1);
    ASSERT_EQ(other_unit.count, 1);
    EXPECT_EQ(Bytes(other_unit.mailbox.begin() + 139, other_unit.mailbox.begin() + 145),
              Bytes(6, 0));
}

// What a station creates it finds again, whatever byte its name holds: the catalogue lists the
// bytes it was created with, and they open it. On every host the byte is its Windows-1252
// character in the host's name (0x80 is "€", 0xE9 is "é"), so a file manager shows the name the
// station wrote.
class StationNameByte : public CatalogueTest, public ::testing::WithParamInterface<int> {};

TEST_P(StationNameByte, CreatedNameIsListedWithItsBytesAndOpens) {
    const char byte = static_cast<char>(GetParam());
    const std::string name = std::string("N") + byte + byte + "Z";
    const Bytes header(16, 1);
    std::vector<FailedOpen> failed_opens;
    std::vector<FailedWrite> failed_writes;
    ASSERT_TRUE(create_disk_file(descriptor_of(name), header, failed_opens, failed_writes));

    EXPECT_EQ(list_all(512), (std::vector<std::string>{name + "    TXT"}));
    EXPECT_TRUE(open_existing_disk_file(descriptor_of(name), HostFile::Mode::read, failed_opens));
    EXPECT_TRUE(failed_opens.empty());
    // One file, whose host name holds the station's characters.
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(harness_.dir().work_dir())) {
        entries.push_back(entry.path().filename());
    }
    ASSERT_EQ(entries.size(), 1u);
    std::string character;
    append_utf8(character, windows_1252_character(static_cast<std::uint8_t>(byte)));
    EXPECT_EQ(entries[0], host_path("N" + character + character + "Z.TXT"));
}

INSTANTIATE_TEST_SUITE_P(EveryHighByte, StationNameByte, ::testing::Range(0x80, 0x100),
                         [](const auto& param_info) {
                             return "x" + std::to_string(param_info.param);
                         });

// The host names a station can meet: those with no station form are left out (no name a
// station sends would open them); the UTF-8 form of a station's character is another name.
TEST_F(CatalogueTest, HostNamesWithoutAStationFormAreLeftOut) {
    make_files({"PLAIN.TXT"});
    write_text(harness_.dir().work_dir() / host_path("\xCE\xA9MEGA.TXT"), "x");       // Omega
    write_text(harness_.dir().work_dir() / host_path("\xC3\xA9T\xC3\xA9.TXT"), "x");  // "été"
    const std::vector<std::string> listed = list_all(512);
    const std::set<std::string> names(listed.begin(), listed.end());
    EXPECT_EQ(names, (std::set<std::string>{"PLAIN   TXT", "\xE9T\xE9     TXT"}));
    // The bytes C3 A9 are two characters of the station's set, not "é": no such file.
    EXPECT_FALSE(find_existing_file(descriptor_of("\xC3\xA9T\xC3\xA9")));
    EXPECT_TRUE(find_existing_file(descriptor_of("\xE9T\xE9")));
}

// A file a user names in lower case on the host is listed by the station's bytes of its
// characters and opened by them, as the station writes them in upper case.
TEST_F(CatalogueTest, HostNameInUtf8IsListedAndOpenedByItsStationBytes) {
    write_text(harness_.dir().work_dir() / host_path("caf\xC3\xA9.txt"), "x");  // "café.txt"
    EXPECT_EQ(list_all(512), (std::vector<std::string>{"caf\xE9    txt"}));
    const auto found = find_existing_file(descriptor_of("CAF\xE9"));
    ASSERT_TRUE(found);
    EXPECT_TRUE(std::filesystem::equivalent(
        host_path(*found), harness_.dir().work_dir() / host_path("caf\xC3\xA9.txt")));
}

#ifndef _WIN32
// A host name that is no UTF-8, as earlier versions stored a station's bytes, is listed by those
// bytes and opened by them; a file written to it stays that file.
TEST_F(CatalogueTest, FormerRawNameIsListedAndOpenedByItsBytes) {
    write_file(harness_.dir().work_dir() / "CAF\xC9.TXT", disk_file(Bytes{1, 2, 3}));
    EXPECT_EQ(list_all(512), (std::vector<std::string>{"CAF\xC9    TXT"}));
    std::vector<FailedOpen> failed_opens;
    EXPECT_TRUE(
        open_existing_disk_file(descriptor_of("CAF\xC9"), HostFile::Mode::read, failed_opens));
    // Created again, it is the same file, not a second one in UTF-8.
    std::vector<FailedWrite> failed_writes;
    ASSERT_TRUE(
        create_disk_file(descriptor_of("CAF\xC9"), Bytes(16, 1), failed_opens, failed_writes));
    EXPECT_EQ(list_all(512), (std::vector<std::string>{"CAF\xC9    TXT"}));
    EXPECT_FALSE(std::filesystem::exists(harness_.dir().work_dir() / "CAF\xC3\x89.TXT"));
}
#endif

}  // namespace
}  // namespace quorvel::test
