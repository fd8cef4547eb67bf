// dkboot, kodost and system, driven through the service cycle.
#include "boot/boot_handlers.hpp"

#include <gtest/gtest.h>

#include "server/network_init.hpp"
#include "support/disk_station.hpp"

namespace quorvel::test {
namespace {

// A dkboot request of the given length byte, so that what the rewrite keeps can be checked.
Bytes boot_request(const std::string& signature, std::uint8_t length = 50) {
    // The application task 0x77 is what the expected log shows as 119, and the length byte is the
    // 50 the log reports.
    return patterned_request(task::network_boot, 0x77, length, signature);
}

// Byte i is seed + 7·i kept to 8 bits: seed 'P' (80) gives 80, 87, 94, …, wrapping past 255, so
// files with different seeds hold different data.
Bytes numbered_data(std::size_t size, std::uint8_t seed) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return data;
}

// Entries 1 and 4 share the signature SAME, so the choice among duplicates can be seen; unit 1
// shows in the log as unit A.
class BootTest : public ::testing::Test {
  protected:
    // Five applications on A:, each boot file holding data of its own.
    BootTest()
        : harness_({{"ZERO", 1, "ZERO", "BIN"},
                    {"SAME", 1, "ONE", "BIN"},
                    {"TWO", 1, "PROGRAMM", "BIN"},
                    {"THREE", 1, "THREE", "BIN"},
                    {"SAME", 1, "FOUR", "BIN"}}) {
        // ZERO, ONE, PROGRAMM, THREE and FOUR start with different letters, so each boot file's
        // data tells which entry was loaded.
        for (const char* name : {"ZERO", "ONE", "PROGRAMM", "THREE", "FOUR"}) {
            const auto seed = static_cast<std::uint8_t>(name[0]);
            write_file(harness_.dir().system_dir() / (std::string(name) + ".BIN"),
                       disk_file(numbered_data(300, seed)));
        }
    }
    // The data a boot file was written with, rebuilt from the same seed for comparison with a
    // reply.
    Bytes data_of(const char* name) {
        return numbered_data(300, static_cast<std::uint8_t>(name[0]));
    }
    int current_application(int station) {
        return harness_.state().current_application[static_cast<std::size_t>(station)];
    }
    // Replaces NR3.DAT, runs the network initialisation again and drops its log lines, so later
    // log checks see only the served requests.
    void reinitialise(const std::vector<Application>& applications) {
        write_file(harness_.dir().system_dir() / "NR3.DAT", nr3_dat(applications));
        EventLog log(harness_.front_end());
        ASSERT_TRUE(initialise_network(harness_.state(), log));
        harness_.take_log();
    }

    StationHarness harness_;
};

// TWO is entry 2, whose file is PROGRAMM.BIN; the reply is the 128-byte request block followed by
// the file's 300 bytes.
TEST_F(BootTest, BootRewritesTheRequestIntoAChbinOfTheMatchingEntryAndServesIt) {
    harness_.take_log();
    const Bytes sent = boot_request("TWO");
    const Bytes after = harness_.serve(3, sent);

    EXPECT_EQ(harness_.take_log(),
              (std::vector<std::string>{
                  "poste 03: longueur=50 - tache reseau=0 - tache application=119",
                  indent + "dkboot = appel initial",
                  "poste 03: longueur=24 - tache reseau=9 - tache application=55",
                  indent + "chbin = charger un fichier binaire",
                  indent + "unite A, nom PROGRAMM.BIN mode de chargement 0",
              }));
    // 0x37 is the application task 55 the second log line reports, and 9 is its network task.
    EXPECT_EQ(slice(after, 0, 4), (Bytes{0, 0, 9, 0x37}));
    EXPECT_EQ(slice(after, 4, 7), slice(sent, 4, 7));  // bytes 4..10 as the station wrote them
    const std::string descriptor = "\x01PROGRAMMBIN";
    // Unit byte 1, then the 8-byte name and 3-byte extension without a dot fill bytes 11..22; byte
    // 23 is set to 0.
    EXPECT_EQ(slice(after, 11, 12), Bytes(descriptor.begin(), descriptor.end()));
    EXPECT_EQ(after[23], 0);
    EXPECT_EQ(slice(after, 24, 40), slice(sent, 24, 40));
    // Compare with the unit error case, where the second of these bytes is 128 and no file data
    // follows.
    EXPECT_EQ(slice(after, 64, 5), (Bytes{4, 0, 0, 0, 0}));
    EXPECT_EQ(slice(after, 69, 59), slice(sent, 69, 59));
    ASSERT_EQ(after.size(), 128u + 300u);
    EXPECT_EQ(slice(after, 128, 300), data_of("PROGRAMM"));
    EXPECT_EQ(current_application(3), 2);
}

// Of entries 1 and 4, both SAME, entry 1 (file ONE) is taken.
TEST_F(BootTest, TheFirstOfSeveralEntriesWithTheSignatureIsChosen) {
    const Bytes after = harness_.serve(4, boot_request("SAME"));
    EXPECT_EQ(current_application(4), 1);
    EXPECT_EQ(slice(after, 128, 300), data_of("ONE"));
}

// A station that never booted has current entry 0, so system loads ZERO.BIN.
TEST_F(BootTest, SystemOnAStationThatNeverBootedLoadsEntryZero) {
    harness_.take_log();
    const Bytes after = harness_.serve(7, request(9, 0x32, 128, 7));
    EXPECT_EQ(harness_.take_log(),
              (std::vector<std::string>{
                  "poste 07: longueur=7 - tache reseau=9 - tache application=50",
                  indent + "system = revenir au niveau du système d'exploitation",
                  "poste 07: longueur=24 - tache reseau=9 - tache application=55",
                  indent + "chbin = charger un fichier binaire",
                  indent + "unite A, nom ZERO.BIN mode de chargement 0",
              }));
    EXPECT_EQ(slice(after, 0, 4), (Bytes{0, 0, 9, 0x37}));
    EXPECT_EQ(slice(after, 64, 5), (Bytes{4, 0, 0, 0, 0}));
    EXPECT_EQ(slice(after, 128, 300), data_of("ZERO"));
}

// The current entry number survives reinitialisation: station 8 stays at 3 whatever table comes
// next.
TEST_F(BootTest, SystemLoadsTheCurrentEntryNumberOfTheTableAsItStandsAfterAReinitialisation) {
    harness_.serve(8, boot_request("THREE"));
    ASSERT_EQ(current_application(8), 3);

    // A new table with five entries: its entry 3 is loaded.
    write_file(harness_.dir().system_dir() / "NEW3.BIN", disk_file(numbered_data(300, 'N')));
    reinitialise({{"A", 1, "ZERO", "BIN"},
                  {"B", 1, "ZERO", "BIN"},
                  {"C", 1, "ZERO", "BIN"},
                  {"D", 1, "NEW3", "BIN"},
                  {"E", 1, "ZERO", "BIN"}});
    EXPECT_EQ(slice(harness_.serve(8, request(9, 0x32)), 128, 300), numbered_data(300, 'N'));

    // A table of two entries: entry 3 is used as the table still holds it.
    reinitialise({{"A", 1, "ZERO", "BIN"}, {"B", 1, "ZERO", "BIN"}});
    EXPECT_EQ(slice(harness_.serve(8, request(9, 0x32)), 128, 300), numbered_data(300, 'N'));
}

// Entry 40 was never filled by an initialisation, so the unit shows as "?" and the reply is the
// 128-byte block alone.
TEST_F(BootTest, SystemWithAnEntryNoInitialisationWroteAnswersErrUnit) {
    harness_.state().current_application[9] = 40;
    Bytes sent = request(9, 0x32);
    set_descriptor(sent, 2, "LEFT", "BY");
    harness_.take_log();
    const Bytes after = harness_.serve(9, sent);
    // Only byte 11 is rewritten (to 0): the name comes from what the station left.
    EXPECT_EQ(harness_.take_log().back(), indent + "unite ?, nom LEFT.BY mode de chargement 0");
    EXPECT_EQ(after[11], 0);
    EXPECT_EQ(slice(after, 64, 5), (Bytes{4, 128, 0, 0, 0}));
    EXPECT_EQ(after.size(), 128u);
}

// With the descriptor cut after the name, the loaded file is "ZERO." with no extension, which is
// why that host file is written.
TEST_F(BootTest, ADescriptorWithAZeroByteRewritesOnlyUpToIt) {
    Bytes nr3 = nr3_dat({{"SHORT", 1, "ZERO", "BIN"}});
    nr3[28 + 32 + 5] = 0;  // descriptor: unit, "ZERO", 0, ...
    write_file(harness_.dir().system_dir() / "NR3.DAT", nr3);
    EventLog log(harness_.front_end());
    ASSERT_TRUE(initialise_network(harness_.state(), log));
    write_file(harness_.dir().system_dir() / "ZERO.", disk_file(numbered_data(20, 'z')));

    const Bytes sent = boot_request("SHORT");
    harness_.take_log();
    const Bytes after = harness_.serve(10, sent);
    // Bytes 11..16 hold only the unit, the name and the zero; unlike the full rewrite, bytes 17
    // onward keep what the station sent.
    EXPECT_EQ(slice(after, 11, 6), (Bytes{1, 'Z', 'E', 'R', 'O', 0}));
    EXPECT_EQ(slice(after, 17, 47), slice(sent, 17, 47));
    EXPECT_EQ(slice(after, 64, 5), (Bytes{4, 0, 0, 0, 0}));
    EXPECT_EQ(slice(after, 128, 20), numbered_data(20, 'z'));
}

}  // namespace
}  // namespace quorvel::test
