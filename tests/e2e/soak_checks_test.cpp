// quorvel-soak's own checks seen failing: a run whose files of B: or printer spool are changed
// behind the stations' backs (here by a wrapper of the console, once the console has closed) is
// reported as a mismatch and fails; the same run left alone passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/run_program.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

struct Damage {
    const char* name;
    const char* shell;     // run in the start directory once the console has ended
    const char* reported;  // what the soak says; nullptr: nothing, the run passes
};

const Damage damages[] = {
    {"none", ":", nullptr},
    // Every file the stations wrote on B: loses its last byte.
    {"file", "for f in b/*.DAT; do truncate -s -1 \"$f\"; done", "MISMATCH file "},
    // A byte no station printed reaches the spool.
    {"spool", "printf X >> quorvelprinter.txt", "MISMATCH spool: "},
};

class SoakChecks : public testing::TestWithParam<Damage> {};

TEST_P(SoakChecks, ADamagedRunIsReportedAndFails) {
#if defined(_WIN32) || !defined(QUORVEL_SOAK_BINARY)
    GTEST_SKIP() << "quorvel-soak and its wrapper here are POSIX programs";
#else
    const Damage& damage = GetParam();
    TempDirectory bin;
    const fs::path console = bin / "console.sh";
    std::ofstream(console) << "#!/bin/sh\n'" << QUORVEL_CONSOLE_BINARY << "'\nstatus=$?\n"
                           << damage.shell << "\nexit $status\n";
    fs::permissions(console, fs::perms::owner_all);
    const client::ProgramResult run = client::run_program(
        QUORVEL_SOAK_BINARY,
        {"--console", console.string(), "--seconds", "3", "--stations", "6", "--timeout", "30"}, "",
        std::chrono::seconds(120));
    if (damage.reported == nullptr) {
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("errors: 0\n"), std::string::npos) << run.out;
        // The run printed and wrote files: the damaging runs have something to damage.
        EXPECT_EQ(run.out.find(" 0 files of B:"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(" 0 printed texts"), std::string::npos) << run.out;
        return;
    }
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(damage.reported), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("errors: 0\n"), std::string::npos) << run.out;
#endif
}

INSTANTIATE_TEST_SUITE_P(Damages, SoakChecks, testing::ValuesIn(damages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quorvel::test
