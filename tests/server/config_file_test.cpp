#include "server/config_file.hpp"

#include <gtest/gtest.h>

#include "support/station_harness.hpp"

namespace quorvel::test {
namespace {

struct ConfigCase {
    const char* name;
    std::string contents;  // nullopt-like: "<none>" means no file
    std::string system;    // expected, relative to defaults when empty
    std::string work;
};

TEST(ConfigFile, ReadsTwoLinesWithTheLastCharacterRule) {
    TempStartDirectory dir;
    const ServerConfig defaults = dir.config();
    const std::string long_line(300, 'x');
    const std::vector<ConfigCase> cases = {
        {"no file", "<none>", defaults.system_directory, defaults.work_directory},
        {"empty file", "", defaults.system_directory, defaults.work_directory},
        {"one line", "/srv/a/\n", "/srv/a/", defaults.work_directory},
        {"two lines", "/srv/a/\n/srv/b/\n", "/srv/a/", "/srv/b/"},
        {"last line without line end", "/srv/a/\n/data/", "/srv/a/", "/data"},
        {"more than two lines", "/1/\n/2/\n/3/\n", "/1/", "/2/"},
        {"empty line", "\n/b/\n", "", "/b/"},
        // 259 characters per read, the last of them lost; the second read goes on in the line
        {"long first line", long_line + "\n/b/\n", std::string(258, 'x'), std::string(41, 'x')},
    };
    for (const auto& c : cases) {
        const auto path = dir.path() / "quorvel.ini";
        std::filesystem::remove(path);
        if (c.contents != "<none>") {
            write_text(path, c.contents);
        }
        ServerConfig config = defaults;
        read_config_file(path.string(), config);
        EXPECT_EQ(config.system_directory, c.system) << c.name;
        EXPECT_EQ(config.work_directory, c.work) << c.name;
    }
}

TEST(ConfigFile, WrittenAtCloseIntoTheStartDirectoryAsTwoLines) {
    TempStartDirectory dir;
    RecordingFrontEnd front_end;
    ServerConfig config = dir.config();
    Server server(front_end, config);
    server.open_window();
    const auto elsewhere = std::filesystem::current_path();
    std::filesystem::current_path(dir.work_dir());  // the chooser may move the process
    server.shut_down();
    std::filesystem::current_path(elsewhere);
    EXPECT_EQ(read_file(dir.path() / "quorvel.ini"), Bytes([&] {
                  const std::string text =
                      config.system_directory + "\n" + config.work_directory + "\n";
                  return Bytes(text.begin(), text.end());
              }()));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "quorvel.ini.tmp"));
}

TEST(ConfigFile, FailedWriteLeavesTheFormerFile) {
    TempStartDirectory dir;
    write_text(dir.path() / "quorvel.ini", "/old/a/\n/old/b/\n");
    // The temporary file cannot be made: a directory holds its name.
    std::filesystem::create_directory(dir.path() / "quorvel.ini.tmp");
    EXPECT_FALSE(write_config_file(dir.config()));
    const Bytes kept = read_file(dir.path() / "quorvel.ini");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "/old/a/\n/old/b/\n");
}

TEST(ConfigFile, RoundTripsThroughStartUp) {
    TempStartDirectory dir;
    ServerConfig config = dir.config();
    config.work_directory = "/elsewhere/b/";
    ASSERT_TRUE(write_config_file(config));
    ServerConfig read = dir.config();
    read_config_file((dir.path() / "quorvel.ini").string(), read);
    EXPECT_EQ(read.system_directory, config.system_directory);
    EXPECT_EQ(read.work_directory, "/elsewhere/b/");
}

}  // namespace
}  // namespace quorvel::test
