#include "host/ansi_text.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quorvel::test {
namespace {

// UTF-8 stays as it is everywhere; other bytes are the ANSI code page's on Windows (here
// Windows-1252, Wine's and Western Windows' own), the bytes themselves elsewhere.
TEST(AnsiText, HandWrittenTextBecomesUtf8) {
#ifdef _WIN32
    if (::GetACP() != 1252) {
        GTEST_SKIP() << "the ANSI code page here is " << ::GetACP() << ", not 1252";
    }
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"C:\\quorvel\\b\\", "C:\\quorvel\\b\\"},
        {"\xC3\x89l\xC3\xA8ves", "\xC3\x89l\xC3\xA8ves"},  // UTF-8 "Élèves"
        {"\xF0\x9F\x92\xBE", "\xF0\x9F\x92\xBE"},          // beyond the BMP
        // Windows-1252 "Élèves", and bytes no UTF-8 holds: a lone continuation byte, an overlong
        // form, an encoded surrogate, a sequence cut short.
        {"\xC9l\xE8ves", windows ? "\xC3\x89l\xC3\xA8ves" : "\xC9l\xE8ves"},
        {"a\x80", windows ? "a\xE2\x82\xAC" : "a\x80"},
        {"\xC0\xAF", windows ? "\xC3\x80\xC2\xAF" : "\xC0\xAF"},
        {"\xED\xA0\x80", windows ? "\xC3\xAD\xC2\xA0\xE2\x82\xAC" : "\xED\xA0\x80"},
        {"x\xC3", windows ? "x\xC3\x83" : "x\xC3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_from_host_text(c.bytes), c.text) << c.bytes;
    }
}

}  // namespace
}  // namespace quorvel::test
