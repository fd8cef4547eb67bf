#include "server/config_file.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <functional>

#include "support/station_harness.hpp"

namespace quorvel::test {
namespace {

struct ConfigCase {
    const char* name;
    std::string contents;  // nullopt-like: "<none>" means no file
    std::string system;    // expected, relative to defaults when empty
    std::string work;
};

// Files written by the server and by hand (Notepad: a byte order mark, CR LF, no line end after
// the last line, the ANSI code page).
TEST(ConfigFile, ReadsTwoLinesAsTheyWereWritten) {
    TempStartDirectory dir;
    const ServerConfig defaults = dir.config();
    const std::string long_line = "/" + std::string(300, 'x') + "/";
    const std::string sep(1, path_separator);  // the one a directory read without one gets
    const std::vector<ConfigCase> cases = {
        {"no file", "<none>", defaults.system_directory, defaults.work_directory},
        {"empty file", "", defaults.system_directory, defaults.work_directory},
        {"one line", "/srv/a/\n", "/srv/a/", defaults.work_directory},
        {"two lines", "/srv/a/\n/srv/b/\n", "/srv/a/", "/srv/b/"},
        // Only a line end goes: a last line without one keeps its last character.
        {"last line without line end", "/srv/a/\n/data/", "/srv/a/", "/data/"},
        {"last line without line end nor separator", "/srv/a/\n/srv/nr/work", "/srv/a/",
         "/srv/nr/work" + sep},
        {"one line without line end", "/srv/nr/a", "/srv/nr/a" + sep, defaults.work_directory},
        {"CRLF, no line end after the last", "/srv/a\r\n/srv/b", "/srv/a" + sep, "/srv/b" + sep},
        {"byte order mark", "\xEF\xBB\xBF/srv/a/\r\n/srv/b/\r\n", "/srv/a/", "/srv/b/"},
        {"byte order mark, no line end", "\xEF\xBB\xBF/srv/a", "/srv/a" + sep,
         defaults.work_directory},
        {"byte order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF/srv/a/\n/srv/b/\n", "/srv/a/",
         "/srv/b/"},
        // Windows-1252 "Élèves": the ANSI code page on Windows, the bytes themselves elsewhere.
        {"ANSI text", "/srv/\xC9l\xE8ves\r\n/srv/b/\r\n",
         on_host<std::string>("/srv/\xC9l\xE8ves/", "/srv/\xC3\x89l\xC3\xA8ves\\"), "/srv/b/"},
        {"more than two lines", "/1/\n/2/\n/3/\n", "/1/", "/2/"},
        {"empty line", "\n/b/\n", "", "/b/"},
        // Lines of any length are read whole.
        {"long first line", long_line + "\n/b/\n", long_line, "/b/"},
        {"CRLF line ends", "/srv/a/\r\n/srv/b/\r\n", "/srv/a/", "/srv/b/"},
        {"no final separator", "/srv/a\n/srv/b\n", "/srv/a" + sep, "/srv/b" + sep},
        {"a line end only at the end", "/srv/a/\r\r\n", "/srv/a/\r" + sep, defaults.work_directory},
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
    server.start_network();
    {
        const ScopedCurrentPath moved(dir.work_dir());  // the chooser may move the process
        server.shut_down();
    }
    // Each line ends as the host's own text editor expects.
    const std::string line_end = on_host<std::string>("\n", "\r\n");
    EXPECT_EQ(read_file(dir.path() / "quorvel.ini"), Bytes([&] {
                  const std::string text =
                      config.system_directory + line_end + config.work_directory + line_end;
                  return Bytes(text.begin(), text.end());
              }()));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "quorvel.ini.tmp"));
}

// The start directory takes no new file (here a directory holds the temporary file's name; a
// read-only directory behaves alike): quorvel.ini itself is rewritten. When it cannot be
// written either, the save fails and the former file stays.
TEST(ConfigFile, RewrittenInPlaceWhenNoTemporaryFileCanBeMadeElseFails) {
    TempStartDirectory dir;
    const auto ini = dir.path() / "quorvel.ini";
    write_text(ini, "/old/a/\n/old/b/ and a longer former text\n");
    std::filesystem::create_directory(dir.path() / "quorvel.ini.tmp");
    ServerConfig config = dir.config();
    config.work_directory = "/new/b/";
    EXPECT_EQ(write_config_file(config).outcome, ConfigSave::Outcome::in_place);
    const Bytes written = read_file(ini);
    const std::string line_end = on_host<std::string>("\n", "\r\n");
    EXPECT_EQ(std::string(written.begin(), written.end()),
              config.system_directory + line_end + "/new/b/" + line_end);

    std::filesystem::remove(ini);
    std::filesystem::create_directory(ini);
    EXPECT_EQ(write_config_file(config).outcome, ConfigSave::Outcome::failed);
    EXPECT_TRUE(std::filesystem::is_directory(ini));
}

// quorvel.ini that already holds what would be written is left alone, its time included, so
// that a start directory the server may not write reports no lost choice at the close; one
// byte more or less and it is written.
TEST(ConfigFile, AFileHoldingTheSameBytesIsLeftAlone) {
    TempStartDirectory dir;
    const auto ini = dir.path() / "quorvel.ini";
    const ServerConfig config = dir.config();
    ASSERT_EQ(write_config_file(config).outcome, ConfigSave::Outcome::replaced);
    const Bytes same = read_file(ini);
    std::filesystem::create_directory(dir.path() / "quorvel.ini.tmp");
    {
        const auto written = std::filesystem::last_write_time(ini);
        EXPECT_EQ(write_config_file(config).outcome, ConfigSave::Outcome::unchanged);
        EXPECT_EQ(std::filesystem::last_write_time(ini), written);
    }
    for (const Bytes& other : {Bytes(same.begin(), same.end() - 1), [&] {
                                   Bytes longer = same;
                                   longer.push_back('\n');
                                   return longer;
                               }()}) {
        write_file(ini, other);
        EXPECT_EQ(write_config_file(config).outcome, ConfigSave::Outcome::in_place);
        EXPECT_EQ(read_file(ini), same);
    }
}

#ifndef _WIN32  // links that a test may make without privileges, FIFOs
TEST(ConfigFile, ALinkIsWrittenThroughToTheFileItNames) {
    TempStartDirectory dir;
    const auto target = dir.path() / "b" / "kept.ini";
    write_text(target, "/old/a/\n/old/b/\n");
    std::filesystem::create_symlink("b/kept.ini", dir.path() / "quorvel.ini");
    ServerConfig config = dir.config();
    config.work_directory = "/new/b/";
    EXPECT_EQ(write_config_file(config).outcome, ConfigSave::Outcome::replaced);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "quorvel.ini"));
    const Bytes written = read_file(target);
    EXPECT_EQ(std::string(written.begin(), written.end()), config.system_directory + "\n/new/b/\n");
}

// A link is written through only to a regular file: a link to a device node, a FIFO, a folder
// or nothing is refused with the reason, and what it names is left as it was.
TEST(ConfigFile, ALinkToAnythingButARegularFileIsRefused) {
    struct Case {
        const char* name;
        std::function<bool(const std::filesystem::path&)> make;  // false: not on this host
        std::string why;
    };
    const std::vector<Case> cases = {
        {"device node",
         [](const std::filesystem::path& p) {
             return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;  // a null device
         },
         "pas un fichier ordinaire"},
        {"FIFO", [](const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
         "pas un fichier ordinaire"},
        {"folder",
         [](const std::filesystem::path& p) { return std::filesystem::create_directory(p); },
         "pas un fichier ordinaire"},
        {"nothing", [](const std::filesystem::path&) { return true; }, "absent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStartDirectory dir;
        const auto target = dir.path() / "target";
        if (!c.make(target)) {
            continue;  // a device node is made by root only
        }
        const auto type = std::filesystem::symlink_status(target).type();
        std::filesystem::create_symlink(target, dir.path() / "quorvel.ini");
        const ConfigSave save = write_config_file(dir.config());
        EXPECT_EQ(save.outcome, ConfigSave::Outcome::failed);
        EXPECT_EQ(save.why, "lien vers " + target.string() + ": " + c.why);
        EXPECT_EQ(std::filesystem::symlink_status(target).type(), type);
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "quorvel.ini"));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "target.tmp"));
    }
}

// The file written keeps its owner and its access rights, whether quorvel.ini is that file or
// a link to it: here another user's file that its group may read (root only gives a file to
// another user).
TEST(ConfigFile, TheFileWrittenKeepsItsOwnerAndMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root makes a file of another user";
    }
    for (const bool through_link : {false, true}) {
        SCOPED_TRACE(through_link ? "through a link" : "quorvel.ini itself");
        TempStartDirectory dir;
        const auto target =
            through_link ? dir.path() / "b" / "kept.ini" : dir.path() / "quorvel.ini";
        write_text(target, "/old/a/\n/old/b/\n");
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        if (through_link) {
            std::filesystem::create_symlink(target, dir.path() / "quorvel.ini");
        }
        ServerConfig config = dir.config();
        config.work_directory = "/new/b/";
        EXPECT_EQ(write_config_file(config).outcome, ConfigSave::Outcome::replaced);
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 65534u);
        EXPECT_EQ(status.st_gid, 65534u);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        const Bytes written = read_file(target);
        EXPECT_EQ(std::string(written.begin(), written.end()),
                  config.system_directory + "\n/new/b/\n");
    }
}
#endif

// Whatever the server writes, it reads back unchanged: also directories longer than 259
// characters (a deep start directory makes such defaults).
TEST(ConfigFile, LongDirectoriesComeBackUnchanged) {
    TempStartDirectory dir;
    ServerConfig config = dir.config();
    config.system_directory = "/" + std::string(400, 's') + "/";
    config.work_directory = "/" + std::string(300, 'w') + "/";
    ASSERT_EQ(write_config_file(config).outcome, ConfigSave::Outcome::replaced);
    ServerConfig read = dir.config();
    read_config_file((dir.path() / "quorvel.ini").string(), read);
    EXPECT_EQ(read.system_directory, config.system_directory);
    EXPECT_EQ(read.work_directory, config.work_directory);
}

#ifndef _WIN32
// A FIFO under the name is not waited on: the defaults stand.
TEST(ConfigFile, AFifoIsNoConfiguration) {
    TempStartDirectory dir;
    ASSERT_EQ(::mkfifo((dir.path() / "quorvel.ini").c_str(), 0644), 0);
    ServerConfig config = dir.config();
    read_config_file((dir.path() / "quorvel.ini").string(), config);
    EXPECT_EQ(config.system_directory, dir.config().system_directory);
    EXPECT_EQ(config.work_directory, dir.config().work_directory);
}
#endif

// The start-up loader reads quorvel.ini in the process's current directory: what the close
// wrote comes back; without the file, the start directory's own a/ and b/.
TEST(ConfigFile, RoundTripsThroughTheStartUpLoader) {
    TempStartDirectory dir;
    ServerConfig config = dir.config();
    config.work_directory = "/elsewhere/b/";
    ASSERT_EQ(write_config_file(config).outcome, ConfigSave::Outcome::replaced);
    const ScopedCurrentPath here(dir.path());
    const ServerConfig read = load_start_up_config();
    EXPECT_EQ(read.system_directory, config.system_directory);
    EXPECT_EQ(read.work_directory, "/elsewhere/b/");

    std::filesystem::remove(dir.path() / "quorvel.ini");
    const ServerConfig defaults = load_start_up_config();
    EXPECT_EQ(defaults.system_directory, config.system_directory);
    EXPECT_EQ(defaults.work_directory, dir.config().work_directory);
}

}  // namespace
}  // namespace quorvel::test
