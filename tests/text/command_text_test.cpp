// Arguments of the commands the tools and the server tell the operator to type: a path that the
// shell would split is quoted, the rest is left as typed.
#include "text/command_text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel::test {
namespace {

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
    EXPECT_EQ(server_program_name, "quorvel.exe");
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
    EXPECT_EQ(server_program_name, "quorvel-console");
#endif
    for (const Case& c : cases) {
        EXPECT_EQ(command_argument(c.text), c.typed) << c.text;
    }
}

}  // namespace
}  // namespace quorvel::test
