#include "text/typed_path.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(UnquotedPath, OnePairOfDoubleQuotesAroundTheWholeTextIsTakenOff) {
    const struct {
        std::string_view typed;
        std::string_view path;
    } cases[] = {
        {"\"C:\\Mes Données\\Classe Été\\b\"", "C:\\Mes Données\\Classe Été\\b"},
        {"  \"/srv/mes disques/b\"  ", "/srv/mes disques/b"},
        {"\"/srv/b\"\r", "/srv/b"},
        {"/srv/b", "/srv/b"},
        {" /srv/b ", " /srv/b "},  // unquoted text is the path as it stands
        {"\"", "\""},
        {"\"\"", ""},
        {"\"a\" \"b\"", "\"a\" \"b\""},  // two names, not one in quotes
        {"\"/srv/b", "\"/srv/b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unquoted_path(c.typed), c.path) << c.typed;
    }
}

}  // namespace
}  // namespace quorvel
