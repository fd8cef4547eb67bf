// Station bytes as the operator sees them: control bytes escaped, bytes from 0x80 as the
// Windows-1252 characters stations write them in; host text with its control bytes escaped.
#include "text/station_text.hpp"

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

TEST(StationText, ControlBytesEscapedHighBytesAsWindows1252) {
    struct Case {
        std::string bytes;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"MENU", "MENU"},
        {"A\nB", "A\\x0aB"},
        {"\x1b[2J", "\\x1b[2J"},
        {std::string("\0\x1f\x7f", 3), "\\x00\\x1f\\x7f"},
        {"\xe9t\xe9", "été"},                                   // 0xE9: é
        {"\x80\x8c\x99\x9f", "€Œ™Ÿ"},                           // the printable bytes 0x80..0x9F
        {"\x81\x8d\x8f\x90\x9d", "\\x81\\x8d\\x8f\\x90\\x9d"},  // undefined in Windows-1252
        {"\xa0\xff", "\xc2\xa0\xc3\xbf"},                       // U+00A0 and ÿ
        {"a\\b", "a\\b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(station_text(c.bytes), c.shown) << c.shown;
    }
}

TEST(StationText, HostTextEscapesControlBytesAndKeepsUtf8) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"/srv/nr/\xc3\x89l\xc3\xa8ves", "/srv/nr/\xc3\x89l\xc3\xa8ves"},  // Élèves kept
        {"a\nb.dsk", "a\\x0ab.dsk"},
        {"\x1b[31mRED\r", "\\x1b[31mRED\\x0d"},
        {std::string("\0\x7f", 2), "\\x00\\x7f"},
        {"C:\\Mes Documents", "C:\\Mes Documents"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host_text(c.text), c.shown) << c.shown;
    }
}

}  // namespace
}  // namespace quorvel::test
