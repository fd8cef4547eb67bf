// The operator's lines for files that could not be opened: once per file and reason, names shown
// as the EventLog shows them, and a bound on how many a run remembers.
#include "server/open_failure_notes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::test {
namespace {

const OpenFailure not_regular{OpenFailure::Reason::not_regular, 0};
const OpenFailure busy{OpenFailure::Reason::would_block, 0};

TEST(OpenFailureNotes, EachFileAndReasonIsToldOnce) {
    OpenFailureNotes notes;
    EXPECT_EQ(notes.line_for("p05.nr3", not_regular),
              "service: p05.nr3 ne peut pas être ouvert (pas un fichier ordinaire)");
    EXPECT_EQ(notes.line_for("p05.nr3", not_regular), std::nullopt);
    EXPECT_EQ(notes.line_for("p05.nr3", busy),
              "service: p05.nr3 ne peut pas être ouvert (occupé par un autre programme)");
    EXPECT_EQ(notes.line_for("p06.nr3", not_regular),
              "service: p06.nr3 ne peut pas être ouvert (pas un fichier ordinaire)");
    // A name from a station can neither start a line nor drive the terminal.
    EXPECT_EQ(notes.line_for("b/A\nB\x1b[31m.BAS", busy),
              "service: b/A\\x0aB\\x1b[31m.BAS ne peut pas être ouvert (occupé par un autre "
              "programme)");
}

TEST(OpenFailureNotes, StationsCannotMakeItGrowWithoutEnd) {
    OpenFailureNotes notes;
    for (std::size_t i = 0; i < OpenFailureNotes::max_told; ++i) {
        ASSERT_TRUE(notes.line_for("b/F" + std::to_string(i), busy)) << i;
    }
    EXPECT_EQ(notes.line_for("b/LAST", busy),
              "service: d'autres fichiers ne peuvent pas être ouverts; ils ne sont plus signalés");
    EXPECT_EQ(notes.line_for("b/MORE", busy), std::nullopt);
    EXPECT_EQ(notes.line_for("b/F0", busy), std::nullopt);
}

}  // namespace
}  // namespace quorvel::test
