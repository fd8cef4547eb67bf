// The commands that only acknowledge: each leaves the mailbox as posted but for byte 0 and its
// reply, logs its lines, and changes nothing else (a dkboot whose signature NR3.DAT lacks, the
// disk emulation, relfi, supfi, supenr, clear, sysinf).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "protocol/task_codes.hpp"
#include "support/case_name.hpp"
#include "support/disk_station.hpp"
#include "support/station_harness.hpp"

namespace quorvel::test {
namespace {

// A request of network task 9 with a descriptor, its reply area recognisable.
Bytes named(std::uint8_t application, std::uint8_t unit, const std::string& name) {
    // The descriptor is set only when a name is given.
    Bytes bytes = request(9, application);
    if (!name.empty()) {
        set_descriptor(bytes, unit, name, "DAT");
    }
    // Fills bytes 64 and on with 0x50 to 0x5F repeating (byte 64 is 0x50, byte 79 is 0x5F), so any
    // byte the server writes there stands out.
    for (std::size_t i = 64; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(0x50 + i % 16);
    }
    return bytes;
}

struct AcknowledgeCase {
    const char* name;
    Bytes request;
    // Unit 2 appears in the log as "unite B", and unit 7 as "unite ?".
    Bytes reply;  // from byte 64; empty: byte 0 alone changes
    std::vector<std::string> log;
};

std::vector<AcknowledgeCase> acknowledge_cases() {
    return {
        {"kodost",
         patterned_request(task::network_disk_emulation, 0x77, 9),
         {},
         {poste_line(6, 9, 8, 119), indent + "kodost = emulation disque Thomson"}},
        {"dkboot with an unknown signature",
         patterned_request(task::network_boot, 0x77, 50, "NOWHERE"),
         {},
         {poste_line(6, 50, 0, 119), indent + "dkboot = appel initial",
          indent + "signature de l'application non trouvée dans nr3.dat"}},
        {"relfi",
         named(task::relfi, 0, ""),
         {1, 0},
         {poste_line(6, 24, 9, 44), indent + "relfi = relâcher un fichier"}},
        {"supfi",
         named(task::supfi, 2, "KEEP"),
         {1, 134},
         {poste_line(6, 24, 9, 45), indent + "supfi = supprimer un fichier",
          indent + "unite B, nom KEEP.DAT"}},
        {"supenr",
         named(task::supenr, 2, "NONE"),
         {1, 0},
         {poste_line(6, 24, 9, 66), indent + "supenr = supprimer un enregistrement",
          indent + "unite B, nom NONE.DAT"}},
        {"supenr on no unit",
         named(task::supenr, 7, "NONE"),
         {1, 0},
         {poste_line(6, 24, 9, 66), indent + "supenr = supprimer un enregistrement",
          indent + "unite ?, nom NONE.DAT"}},
        {"clear",
         named(task::clear, 0, ""),
         {1, 0},
         {poste_line(6, 24, 9, 56),
          indent + "clear = nettoyer le descripteur de poste au central"}},
        {"sysinf",
         named(task::sysinf, 0, ""),
         {7, 0, 3, 3, 0, 0, 3, 0},
         {poste_line(6, 24, 9, 49), indent + "sysinf = demander les caractéristiques du système"}},
    };
}

class AcknowledgeOnly : public ::testing::TestWithParam<AcknowledgeCase> {};

TEST_P(AcknowledgeOnly, ReplyAndLogLinesAndNothingElse) {
    const AcknowledgeCase& c = GetParam();
    StationHarness harness({{"APP", 1, "APP", "BIN"}});
    // Station 6's current application is set to 3, so the test can show that no command changes
    // it.
    harness.state().current_application[6] = 3;
    // supfi deletes nothing: a file of the name it gives stays.
    write_file(harness.dir().work_dir() / "KEEP.DAT", disk_file(numbered(5)));
    // The first take_log empties the lines logged during setup, so only the served command's lines
    // are compared.
    harness.take_log();
    const Bytes after = harness.serve(6, c.request);
    ASSERT_EQ(after.size(), c.request.size());
    EXPECT_EQ(after[0], 0);
    // Byte 0 must become 0 while bytes 1 to 63 stay as posted.
    EXPECT_EQ(slice(after, 1, 63), slice(c.request, 1, 63));
    EXPECT_EQ(slice(after, 64, c.reply.size()), c.reply);
    // Bytes past the reply, up to 128, must be untouched. For sysinf, whose reply is 8 bytes, that
    // is bytes 72 to 127.
    const std::size_t untouched = 64 + c.reply.size();
    EXPECT_EQ(slice(after, untouched, 128 - untouched),
              slice(c.request, untouched, 128 - untouched));
    EXPECT_EQ(harness.take_log(), c.log);
    // Acknowledging must raise no notice to the operator.
    EXPECT_TRUE(harness.front_end().notices.empty());
    EXPECT_EQ(harness.state().current_application[6], 3);
    EXPECT_EQ(read_file(harness.dir().work_dir() / "KEEP.DAT"), disk_file(numbered(5)));
}

INSTANTIATE_TEST_SUITE_P(Commands, AcknowledgeOnly, ::testing::ValuesIn(acknowledge_cases()),
                         NamedCase());

}  // namespace
}  // namespace quorvel::test
