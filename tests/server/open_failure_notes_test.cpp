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

// A refused write is told like a refused open, once per file and reason, with the system's
// words; an open and a write of the same file are told apart.
TEST(OpenFailureNotes, ARefusedWriteIsToldOncePerFileAndReason) {
    OpenFailureNotes notes;
    const WriteFailure no_space{WriteFailure::Reason::no_space, 0};
    const WriteFailure io_error{WriteFailure::Reason::io_error, 0};
    EXPECT_EQ(notes.line_for("b/DATA.BIN", no_space),
              "service: b/DATA.BIN ne peut pas être écrit (disque plein)");
    EXPECT_EQ(notes.line_for("b/DATA.BIN", no_space), std::nullopt);
    EXPECT_EQ(notes.line_for("b/DATA.BIN", io_error),
              "service: b/DATA.BIN ne peut pas être écrit (erreur d'entrée-sortie)");
    EXPECT_EQ(notes.line_for("b/DATA.BIN", not_regular),
              "service: b/DATA.BIN ne peut pas être ouvert (pas un fichier ordinaire)");
}

TEST(OpenFailureNotes, StationsCannotMakeItGrowWithoutEnd) {
    OpenFailureNotes notes;
    for (std::size_t i = 0; i < OpenFailureNotes::max_told; ++i) {
        ASSERT_TRUE(notes.line_for("b/F" + std::to_string(i), busy)) << i;
    }
    EXPECT_EQ(notes.line_for("b/LAST", busy),
              "service: d'autres fichiers ne peuvent pas être ouverts ou écrits; ils ne sont plus "
              "signalés");
    EXPECT_EQ(notes.line_for("b/MORE", busy), std::nullopt);
    EXPECT_EQ(notes.line_for("b/F0", busy), std::nullopt);
}

}  // namespace
}  // namespace quorvel::test
