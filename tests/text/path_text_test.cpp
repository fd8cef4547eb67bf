// A host path as UTF-8 text: UTF-16 code units (a Windows path) to UTF-8, each surrogate without
// its pair as U+FFFD, never an exception; on the host itself, names outside ASCII both ways.
#include "text/path_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "host/host_path.hpp"

namespace quorvel::test {
namespace {

TEST(PathText, Utf16UnitsBecomeUtf8AndLoneSurrogatesTheReplacementCharacter) {
    struct Case {
        const char* what;
        std::u16string units;
        std::string text;
    };
    const Case cases[] = {
        {"empty", u"", ""},
        {"ASCII", u"a/NR3.DAT", "a/NR3.DAT"},
        {"two bytes", u"Élèves", "\xC3\x89l\xC3\xA8ves"},
        {"three bytes", u"Ωmega ☃", "\xCE\xA9mega \xE2\x98\x83"},
        {"a pair: four bytes", u"note-😀.txt", "note-\xF0\x9F\x98\x80.txt"},
        {"the last character of the planes", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"a lone high surrogate", std::u16string{u'a', char16_t{0xD83D}, u'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {"a lone low surrogate", std::u16string{char16_t{0xDE00}, u'x'}, "\xEF\xBF\xBDx"},
        {"a high surrogate at the end", std::u16string{u'x', char16_t{0xD800}}, "x\xEF\xBF\xBD"},
        {"a low before a high", std::u16string{char16_t{0xDC00}, char16_t{0xD800}},
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"two highs, then a low",
         std::u16string{char16_t{0xD83D}, char16_t{0xD83D}, char16_t{0xDE00}},
         "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf8_from_utf16(c.units), c.text);
    }
}

TEST(PathText, AHostPathOfAnyNameComesBackAsTheTextItWasMadeOf) {
    for (const std::string text : {"", "a/NR3.DAT", "Élèves/Ωmega ☃/note-😀.txt"}) {
        EXPECT_EQ(path_text(host_path(text)), text);
    }
}

}  // namespace
}  // namespace quorvel::test
