#include "host/program_command.hpp"

#include <gtest/gtest.h>

#include "host/host_path.hpp"
#include "support/temp_directory.hpp"
#include "text/command_text.hpp"

namespace quorvel::test {
namespace {

// A hint names a tool by its bare name only where PATH finds it; from a folder off PATH (the
// zip's, an install without the PATH option) by its full path, quoted for the shell.
TEST(ProgramCommand, BareOnPathElseTheFullPathOfTheOneBesideTheProgram) {
    const TempDirectory base;
    const std::filesystem::path on_path = base.path() / "bin";
    const std::filesystem::path beside = base.path() / host_path("Mes outils Été");
    std::filesystem::create_directories(on_path);
    std::filesystem::create_directories(beside);
    const std::string tool(disk_tool_name);
    write_file(beside / host_path(tool), Bytes{1});
    const std::string beside_text = path_text(beside);
    const std::string full = path_text(beside / host_path(tool));

    EXPECT_EQ(program_command(tool, {path_text(on_path)}, beside_text), command_argument(full));
    EXPECT_NE(command_argument(full), full);  // the space asks for quotes
    EXPECT_EQ(program_command(tool, {}, beside_text + "/"), command_argument(full));
    // Nowhere to be found: the bare name, as before.
    EXPECT_EQ(program_command(tool, {path_text(on_path)}, std::nullopt), tool);
    EXPECT_EQ(program_command(tool, {path_text(on_path)}, path_text(on_path)), tool);

    write_file(on_path / host_path(tool), Bytes{1});
    EXPECT_EQ(program_command(tool, {"", path_text(on_path)}, beside_text), tool);
}

TEST(ProgramCommand, TheRunningProgramHasAFolder) {
    const auto folder = running_program_folder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(std::filesystem::is_directory(host_path(*folder)));
}

}  // namespace
}  // namespace quorvel::test
