// Signatures, A:NAME.EXT names and catalogue filters as the tools read them.
#include <gtest/gtest.h>

#include "lib/names.hpp"
#include "lib/tool_error.hpp"

namespace quorvel::tools {
namespace {

std::string as_text(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

int usage_status(const std::function<void()>& action) {
    try {
        action();
    } catch (const ToolError& error) {
        return error.status();
    }
    return 0;
}

TEST(SignatureText, TextIsPaddedWithSpacesAndHexGivesAnyBytes) {
    EXPECT_EQ(as_text(parse_signature("DEMO")), "DEMO" + std::string(28, ' '));
    EXPECT_EQ(as_text(parse_signature(std::string(32, 'X'))), std::string(32, 'X'));

    const std::string hex = "hex:00ff" + std::string(58, '0') + "A9";
    const Signature bytes = parse_signature(hex);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[31], 0xA9);
    // Unprintable signatures are shown in the form that reads back to the same bytes.
    EXPECT_EQ(parse_signature(signature_text(bytes)), bytes);
    EXPECT_EQ(signature_text(parse_signature("MY APP")), "MY APP");
}

TEST(SignatureText, RefusesWhatCannotBeASignature) {
    for (const std::string& bad :
         {std::string(33, 'X'), std::string("hex:00"), "hex:" + std::string(63, '0') + "g",
          "hex:" + std::string(66, '0')}) {
        EXPECT_EQ(usage_status([&] { parse_signature(bad); }), exit_status::bad_usage) << bad;
    }
}

TEST(DiskNameText, BecomesAFileDescriptorField) {
    struct Case {
        std::string text;
        std::uint8_t unit;
        std::string name_and_extension;  // 11 characters
        std::string shown;
    };
    const std::vector<Case> cases{
        {"A:MENU.BAS", 1, "MENU    BAS", "A:MENU.BAS"},
        {"b:data", 2, "DATA       ", "B:DATA"},
        {"a:lisezmoi.txt", 1, "LISEZMOITXT", "A:LISEZMOI.TXT"},
        {"B:ABCDEFGH.TXT", 2, "ABCDEFGHTXT", "B:ABCDEFGH.TXT"},
        {"A:X.", 1, "X          ", "A:X"},
    };
    for (const Case& c : cases) {
        const DiskName name = parse_disk_name(c.text);
        const auto descriptor = name.descriptor();
        EXPECT_EQ(descriptor[0], c.unit) << c.text;
        EXPECT_EQ(std::string(descriptor.begin() + 1, descriptor.end()), c.name_and_extension)
            << c.text;
        EXPECT_EQ(name.text(), c.shown);
    }
}

TEST(DiskNameText, RefusesNamesTheDiskCannotHold) {
    for (const std::string bad : {"A:ABCDEFGHI.TXT", "A:X.ABCD", "C:X.TXT", "A:", "A:.TXT",
                                  "A:A B.TXT", "A:../X", "A:X/Y", "MENU.BAS", "A:X.Y.Z"}) {
        EXPECT_EQ(usage_status([&] { parse_disk_name(bad); }), exit_status::bad_usage) << bad;
    }
}

// Each refusal names what was typed, what is wrong with it and the form expected.
TEST(DiskNameText, RefusalsNameTheTextAndTheExpectedForm) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"LISEZMOI.TXT", "no unit"},
        {"demo/a/LISEZMOI.TXT", "a host path"},
        {"A:../../etc/passwd", "a host path"},
        {"C:X.TXT", "the unit is A: or B:"},
        {"A:.TXT", "the name is empty"},
        {"A:ABCDEFGHI.TXT", "the name 'ABCDEFGHI' has more than 8 characters"},
        {"A:X.Y.Z", "more than one full stop"},
    };
    for (const auto& [typed, problem] : cases) {
        try {
            parse_disk_name(typed);
            ADD_FAILURE() << typed << " accepted";
        } catch (const ToolError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("'" + typed + "': " + problem, 0), 0u) << message;
            EXPECT_NE(message.find("A:NAME.EXT"), std::string::npos) << message;
        }
    }
}

// A typed name is UTF-8 (on Windows, the UTF-16 command line made UTF-8): each character
// becomes its station byte through the one character set, lengths count station bytes, and
// every name the tools print (descriptor_text) reads back to the same bytes.
TEST(DiskNameText, CharactersBecomeStationBytesAndPrintedNamesReadBack) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"B:CAF\xc3\x89.TXT", "CAF\xC9    TXT"},                // CAFÉ
        {"B:\xc3\x89L\xc3\x89MENTS.TXT", "\xC9L\xC9MENTSTXT"},  // ÉLÉMENTS: 8 characters
        {"B:D\xc3\x89J\xc3\x80.TXT", "D\xC9J\xC0    TXT"},      // DÉJÀ
        {"B:\xe2\x82\xacURO", "\x80URO       "},                // €URO
        {"b:caf\xc3\xa9.txt", "CAF\xE9    TXT"},                // a to z in upper case, é kept
        {"B:A\\x1bB.\\x81",
         "A\x1b"
         "B     \x81  "},  // as the tools print a control byte
    };
    for (const auto& [typed, bytes] : cases) {
        const DiskName name = parse_disk_name(typed);
        const auto descriptor = name.descriptor();
        EXPECT_EQ(std::string(descriptor.begin() + 1, descriptor.end()), bytes) << typed;
        const DiskName again = parse_disk_name(name.text());
        EXPECT_EQ(again.descriptor(), descriptor) << name.text();
    }
    // Every byte from 0x80, as a name prints and reads back.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        std::vector<std::uint8_t> field{
            2, 'N', static_cast<std::uint8_t>(byte), 'Z', ' ', ' ', ' ', ' ', ' ', 'T', 'X', 'T'};
        const std::string shown = descriptor_text(field);
        const auto back = parse_disk_name(shown).descriptor();
        EXPECT_EQ(std::vector<std::uint8_t>(back.begin(), back.end()), field) << shown;
    }
    const auto filter = catalogue_filter("\xc3\x89L\xc3\x89*.T?T");
    EXPECT_EQ(std::string(filter.begin(), filter.end()), "\xC9L\xC9?????T?T");
}

// A character the station's set cannot write is refused, named, with the form expected; so is a
// name longer than 8 station bytes.
TEST(DiskNameText, RefusesACharacterWithoutAStationByteNamingIt) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"B:\xce\xa9MEGA.TXT", "'\xce\xa9' (U+03A9) has no station form"},
        {"B:X\xf0\x9f\x98\x80.TXT", "(U+1F600) has no station form"},
        {"B:CAF\xc9.TXT", "the byte \\xc9 is no UTF-8 text"},
        {"B:\xc3\x89L\xc3\x89MENTSX.TXT", "has more than 8 characters"},
        {"B:A\x1b"
         "B.TXT",
         "holds a character a disk name cannot hold"},
        {"B:A\\x20B.TXT", "holds a character a disk name cannot hold"},
    };
    for (const auto& [typed, problem] : cases) {
        try {
            parse_disk_name(typed);
            ADD_FAILURE() << typed << " accepted";
        } catch (const ToolError& error) {
            const std::string message = error.what();
            EXPECT_EQ(error.status(), exit_status::bad_usage);
            EXPECT_NE(message.find(problem), std::string::npos) << message;
            EXPECT_NE(message.find("A:NAME.EXT"), std::string::npos) << message;
        }
    }
    EXPECT_EQ(usage_status([] { catalogue_filter("\xce\xa9*"); }), exit_status::bad_usage);
}

TEST(DiskNameText, DescriptorsAreCutAsTheServerCutsThem) {
    const auto field = [](std::uint8_t unit, const std::string& rest) {
        std::vector<std::uint8_t> bytes{unit};
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        return bytes;
    };
    EXPECT_EQ(descriptor_text(field(1, "AB CD   TXT")), "A:AB.TXT");
    EXPECT_EQ(descriptor_text(field(2, "DATA       ")), "B:DATA");
    EXPECT_EQ(descriptor_text(field(0, "MENU    BAS")), "?0:MENU.BAS");
    EXPECT_EQ(descriptor_text(field(1, std::string("X\0      B A", 11))), "A:X.B");
    // Bytes from a file shown as the EventLog shows them: they neither drive the terminal nor
    // end the line, and bytes from 0x80 are Windows-1252.
    EXPECT_EQ(descriptor_text(field(1, "\x1b[31mREDBIN")), "A:\\x1b[31mRED.BIN");
    EXPECT_EQ(descriptor_text(field(2, "A\nB     TXT")), "B:A\\x0aB.TXT");
    EXPECT_EQ(descriptor_text(field(1, "\xe9T\xe9     \x80  ")),
              "A:\xc3\xa9T\xc3\xa9.\xe2\x82\xac");
}

TEST(CatalogueFilter, WildcardsBecomeQuestionMarks) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "???????????"},
        {"*.*", "???????????"},
        {"*.BAS", "????????BAS"},
        {"DEMO*", "DEMO???????"},
        {"README.", "README     "},
        {"A?C.T*", "A?C     T??"},
        {"ABCDEFGH.TXT", "ABCDEFGHTXT"},
        {"A.B.C", "A       B.C"},
        {"*.txt", "????????TXT"},
        {"lis?z*", "LIS?Z??????"},
    };
    for (const auto& [pattern, expected] : cases) {
        const auto filter = catalogue_filter(pattern);
        EXPECT_EQ(std::string(filter.begin(), filter.end()), expected) << pattern;
    }
    EXPECT_EQ(usage_status([] { catalogue_filter("ABCDEFGHI"); }), exit_status::bad_usage);
    EXPECT_EQ(usage_status([] { catalogue_filter("X.ABCD"); }), exit_status::bad_usage);
}

}  // namespace
}  // namespace quorvel::tools
