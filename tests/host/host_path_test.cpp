#include "host/host_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::test {
namespace {

// Well-formed UTF-8 goes to the host and back unchanged everywhere. Other bytes (a station's
// 8-bit names) never throw: POSIX keeps them as they are, Windows takes each for the character
// of the same number.
TEST(HostPath, AnyBytesBecomeAPathAndComeBack) {
    struct Case {
        std::string text;
        std::string on_posix;
        std::string on_windows;
    };
    const std::vector<Case> cases = {
        {"Élèves", "Élèves", "Élèves"},
        {"Ωmega/b", "Ωmega/b", "Ωmega/b"},
        {"\xf0\x9f\x93\x80.DAT", "\xf0\x9f\x93\x80.DAT", "\xf0\x9f\x93\x80.DAT"},  // beyond 16 bits
        {"\xc9T\xc9.BAS", "\xc9T\xc9.BAS", "ÉTÉ.BAS"},          // Latin-1, not UTF-8
        {"A\x80", "A\x80", "A\xc2\x80"},                        // a lone continuation byte
        {"\xc3", "\xc3", "Ã"},                                  // a sequence cut short
        {"\xc0\xaf", "\xc0\xaf", "À¯"},                         // an overlong form of '/'
        {"\xed\xa0\x80", "\xed\xa0\x80", "í\xc2\xa0\xc2\x80"},  // a surrogate
        {"", "", ""},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        const std::string& expected = c.on_windows;
#else
        const std::string& expected = c.on_posix;
#endif
        EXPECT_EQ(path_text(host_path(c.text)), expected) << c.text;
    }
}

}  // namespace
}  // namespace quorvel::test
