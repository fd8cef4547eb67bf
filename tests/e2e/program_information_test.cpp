// --help and --version of every program, one version for all, and the window started where a
// display is set but cannot be used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "client/run_program.hpp"
#include "support/temp_directory.hpp"
#include "text/command_text.hpp"

namespace quorvel::test {
namespace {

using client::ProgramResult;
using client::run_program;

struct Program {
    std::string name;
    std::string binary;
    // The tools write their standard output in binary mode (it carries files' bytes); the
    // front-ends in text mode: CR LF ends their lines on Windows.
    bool binary_output = false;
};

std::vector<Program> programs() {
    std::vector<Program> list{{"quorvel-console", QUORVEL_CONSOLE_BINARY}};
#ifdef QUORVEL_STATION_BINARY
    list.push_back({"quorvel-station", QUORVEL_STATION_BINARY, true});
    list.push_back({"quorvel-disk", QUORVEL_DISK_BINARY, true});
#endif
#ifdef QUORVEL_SOAK_BINARY
    list.push_back({"quorvel-soak", QUORVEL_SOAK_BINARY, true});
#endif
#ifdef QUORVEL_BINARY
    list.push_back({"quorvel", QUORVEL_BINARY});
#endif
    return list;
}

TEST(ProgramInformation, EveryProgramTellsTheProjectVersionAndItsUse) {
    TempStartDirectory dir;
    const ScopedCurrentPath here(dir.path());
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        const ProgramResult version = run_program(program.binary, {"--version"});
        EXPECT_EQ(version.status, 0) << version.err;
        const std::string line_end =
            program.binary_output ? "\n" : on_host<std::string>("\n", "\r\n");
        EXPECT_EQ(version.out, program.name + " " + QUORVEL_VERSION + line_end);
        const ProgramResult help = run_program(program.binary, {"--help"});
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_NE(help.out.find("Usage"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    }
    // Neither front-end served: no configuration was written in the working directory.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "quorvel.ini"));
}

// The programs the hints tell the operator to run are the ones this build makes, by the names
// the host runs them by.
TEST(ProgramInformation, HintsNameTheProgramsOfTheBuild) {
    namespace fs = std::filesystem;
#ifdef QUORVEL_DISK_BINARY
    EXPECT_EQ(fs::path(QUORVEL_DISK_BINARY).filename().string(), disk_tool_name);
#endif
#ifdef _WIN32
#ifdef QUORVEL_BINARY
    EXPECT_EQ(fs::path(QUORVEL_BINARY).filename().string(), server_program_name);
#endif
#else
    EXPECT_EQ(fs::path(QUORVEL_CONSOLE_BINARY).filename().string(), server_program_name);
#endif
}

// Any argument other than --help and --version is ignored: the console serves as without it.
TEST(ProgramInformation, TheConsoleIgnoresAnyOtherArgument) {
    TempStartDirectory dir;
    const ScopedCurrentPath here(dir.path());
    const ProgramResult served = run_program(QUORVEL_CONSOLE_BINARY, {"--bogus", "demo"}, "q\n");
    EXPECT_EQ(served.status, 0) << served.err;
    EXPECT_NE(served.out.find("nanoréseau"), std::string::npos) << served.out;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "quorvel.ini"));
}

#if defined(QUORVEL_BINARY) && !defined(_WIN32)
// Sets an environment variable (or removes it) for the life of the object.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The Qt window, with a display that is set but cannot be reached: one line saying why and
// exit status 3, no abort.
TEST(ProgramInformation, TheWindowWithoutAUsableDisplaySaysWhyOnOneLine) {
    TempStartDirectory dir;
    const ScopedEnvironment platform("QT_QPA_PLATFORM", nullptr);
    const ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    const ScopedEnvironment display("DISPLAY", ":4093");
    const ScopedEnvironment authority("XAUTHORITY", (dir.path() / "none").c_str());
    const ProgramResult result = run_program(QUORVEL_BINARY, {});
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_EQ(result.err.rfind("quorvel: no usable display (", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}
#endif

}  // namespace
}  // namespace quorvel::test
