// The tools' command lines as UTF-8 text.
#include <gtest/gtest.h>

#include <cstdlib>

#include "lib/utf8_arguments.hpp"

namespace quorvel::tools {
namespace {

#ifdef _WIN32

// The C runtime's own split of the UTF-16 command line, each argument in UTF-8.
TEST(Utf8CommandLine, SplitsAsTheRuntimeDoesAndKeepsEveryCharacter) {
    struct Case {
        const wchar_t* command_line;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases{
        {L"tool get B:X.DAT", {"tool", "get", "B:X.DAT"}},
        {LR"("C:\Program Files\Quorvel\tool.exe" -C "mon dossier")",
         {R"(C:\Program Files\Quorvel\tool.exe)", "-C", "mon dossier"}},
        {LR"(tool "" x "")", {"tool", "", "x", ""}},
        // Backslashes stand for themselves except before a quote: 2n + 1 of them give n and a
        // quote, 2n give n and open or close a quoted part.
        {LR"(tool C:\dir\ a\"b "c:\d\\" e)", {"tool", R"(C:\dir\)", R"(a"b)", R"(c:\d\)", "e"}},
        {LR"(tool "un \"mot\" cité" x\\\"y)", {"tool", R"(un "mot" cité)", R"(x\"y)"}},
        {L"tool \u03A9mega \u00C9l\u00E8ves", {"tool", "Ωmega", "Élèves"}},
        // Outside the BMP (a surrogate pair in UTF-16), and an unpaired surrogate as U+FFFD.
        {L"tool \U0001F600.bin \xD800x", {"tool", "\xF0\x9F\x98\x80.bin", "\xEF\xBF\xBDx"}},
        {L"tool\tTAB  several   spaces", {"tool", "TAB", "several", "spaces"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_command_line_arguments(c.command_line), c.arguments) << c.arguments.back();
    }
}

// main's arguments are replaced by those of the process's UTF-16 command line (this test's own,
// which is ASCII: the runtime's split is the same).
TEST(Utf8Arguments, TakesTheProcessCommandLine) {
    const char* stale[] = {"stale", "arguments", nullptr};
    Utf8Arguments arguments(2, const_cast<char**>(stale));
    ASSERT_EQ(arguments.argc(), __argc);
    for (int i = 0; i < __argc; ++i) {
        EXPECT_STREQ(arguments.argv()[i], __argv[i]);
    }
    EXPECT_EQ(arguments.argv()[arguments.argc()], nullptr);
}

#else

// Elsewhere the bytes typed are kept, whatever they are.
TEST(Utf8Arguments, KeepsTheBytesOfMainsArguments) {
    const char* given[] = {"tool", "Ωmega", "", "\xC9l\xE8ves", nullptr};
    Utf8Arguments arguments(4, const_cast<char**>(given));
    ASSERT_EQ(arguments.argc(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(arguments.argv()[i], given[i]);
        EXPECT_NE(arguments.argv()[i], given[i]);  // a copy, owned
    }
    EXPECT_EQ(arguments.argv()[4], nullptr);
}

#endif

}  // namespace
}  // namespace quorvel::tools
