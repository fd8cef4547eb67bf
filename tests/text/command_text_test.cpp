// Arguments of the commands the tools and the server tell the operator to type: a path that the
// shell would split is quoted, the rest is left as typed.
#include "text/command_text.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <wordexp.h>
#endif

#include <string>
#include <vector>

#include "host/host_path.hpp"

namespace quorvel::test {
namespace {

// The words a command line is split into, as the host splits what the user pastes: on Windows
// the program's own splitting of its command line, on POSIX the shell's (without running any
// command it might hold).
std::vector<std::string> words_of(const std::string& command) {
    std::vector<std::string> words;
#ifdef _WIN32
    const std::wstring wide = host_path(command).native();
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(wide.c_str(), &count);
    for (int at = 0; split != nullptr && at < count; ++at) {
        words.push_back(utf8_from_utf16(std::wstring_view(split[at])));
    }
    ::LocalFree(split);
#else
    wordexp_t split{};
    if (::wordexp(command.c_str(), &split, WRDE_NOCMD | WRDE_UNDEF) == 0) {
        words.assign(split.we_wordv, split.we_wordv + split.we_wordc);
    }
    ::wordfree(&split);
#endif
    return words;
}

TEST(CommandText, QuotesWhatTheShellWouldSplit) {
    struct Case {
        std::string text;
        std::string typed;
    };
#ifdef _WIN32
    const std::vector<Case> cases = {
        {"C:\\Quorvel", "C:\\Quorvel"},
        {"C:\\Mes Documents\\\xc3\x89l\xc3\xa8ves", "\"C:\\Mes Documents\\\xc3\x89l\xc3\xa8ves\""},
        {"C:\\Mes Documents\\", "\"C:\\Mes Documents\\\\\""},  // the last \ must not escape "
        {"C:\\R&D", "\"C:\\R&D\""},
        {"", "\"\""},
    };
#else
    const std::vector<Case> cases = {
        {"/srv/quorvel", "/srv/quorvel"},
        {"demo", "demo"},
        {"/home/anne/\xc3\x89l\xc3\xa8ves", "/home/anne/\xc3\x89l\xc3\xa8ves"},
        {"/home/anne/mes fichiers", "'/home/anne/mes fichiers'"},
        {"l'école", "'l'\\''école'"},
        {"$HOME;rm", "'$HOME;rm'"},
        {"", "''"},
    };
#endif
    for (const Case& c : cases) {
        EXPECT_EQ(command_argument(c.text), c.typed) << c.text;
        // What the user pastes gives the program its path whole.
        const std::string command =
            std::string(disk_tool_name) + " demo " + command_argument(c.text);
        EXPECT_EQ(words_of(command),
                  (std::vector<std::string>{std::string(disk_tool_name), "demo", c.text}))
            << command;
    }
}

}  // namespace
}  // namespace quorvel::test
