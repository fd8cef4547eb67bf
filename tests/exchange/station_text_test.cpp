// Station bytes as the operator sees them: control bytes escaped, bytes from 0x80 as the
// Windows-1252 characters stations write them in.
#include "exchange/station_text.hpp"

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

}  // namespace
}  // namespace quorvel::test
