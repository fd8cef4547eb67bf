#include "web_json.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "network_model.hpp"

namespace quorvel::web {
namespace {

// What the library writes for one string, the escapes and replacements to match.
std::string library_text(const std::string& text) {
    return dump(nlohmann::json(text));
}

std::string direct_text(const std::string& text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

// Log lines are written without the library, many times a second: the text is the library's,
// byte for byte, for every escape and every kind of broken UTF-8 (each longest start of a
// sequence that could have gone on is one U+FFFD).
TEST(WebJson, StringsAreWrittenAsTheLibraryWritesThem) {
    const std::vector<std::string> cases = {
        "",
        "poste 03: ouvfe B:NOTES.TXT",
        "quote \" backslash \\ slash /",
        std::string("controls \x01\x08\x09\x0a\x0c\x0d\x1f\x7f", 16),
        std::string("nul \0 inside", 12),
        "accents é à ç € 𝄞",
        "\xC3",                   // cut at the end
        "\xC3(",                  // cut before ASCII
        "\xE2\x82(",              // a start of two bytes, then ASCII
        "\xE2\x82\xAC\xAC",       // a stray continuation byte
        "\x80\xBF\xFE\xFF",       // bytes that start nothing
        "\xC0\xAF \xC1\xBF",      // overlong forms
        "\xE0\x80\xAF",           // overlong three-byte form
        "\xED\xA0\x80",           // a surrogate
        "\xF4\x90\x80\x80",       // above U+10FFFF
        "\xF0\x9F\x98",           // a four-byte start cut at the end
        "\xF5\x80 \xF8\x88\x80",  // leads that no sequence has
        "NON\xC9.TXT",            // a Latin-1 name as a station created it
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(direct_text(text), library_text(text))
            << nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    }
    std::mt19937 generator(30);
    std::uniform_int_distribution<int> length(0, 12);
    // Bytes drawn mostly from the ranges where UTF-8 goes wrong.
    const std::vector<unsigned char> alphabet = {'a',  '"',  '\\', 0x00, 0x1F, 0x7F, 0x80, 0x8F,
                                                 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0,
                                                 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string text(static_cast<std::size_t>(length(generator)), '\0');
        for (char& c : text) {
            c = static_cast<char>(alphabet[pick(generator)]);
        }
        ASSERT_EQ(direct_text(text), library_text(text)) << "round " << round;
    }
}

TEST(WebJson, AMemberGoesFirstInAnObjectsText) {
    EXPECT_EQ(with_member("{}", "log", "[]"), R"({"log":[]})");
    EXPECT_EQ(with_member(R"({"a":1,"b":[2]})", "log", R"([{"id":1}])"),
              R"({"log":[{"id":1}],"a":1,"b":[2]})");
}

TEST(WebJson, LogLinesAreAnArrayOfIdsAndTexts) {
    NetworkModel model(Clock::now());
    EXPECT_EQ(log_lines_text(model, 0, 10), "[]");
    model.apply(LogLineEvent{"poste 01: \"sysinf\""});
    model.apply(LogLineEvent{"bad \xFF byte"});
    model.apply(LogLineEvent{"third"});
    const auto lines = nlohmann::json::parse(log_lines_text(model, 0, 2));
    ASSERT_EQ(lines.size(), 2u);  // the newest two
    EXPECT_EQ(lines[0]["id"], 2u);
    EXPECT_EQ(lines[0]["text"], "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(lines[1]["text"], "third");
    const auto answer = nlohmann::json::parse(log_text(model, 1, 10));
    EXPECT_EQ(answer["last_id"], 3u);
    EXPECT_EQ(answer["cleared_after"], 0u);
    ASSERT_EQ(answer["lines"].size(), 2u);
    EXPECT_EQ(answer["lines"][0]["text"], "bad \xEF\xBF\xBD byte");
}

}  // namespace
}  // namespace quorvel::web
