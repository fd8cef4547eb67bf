// A temporary start directory with its a/ and b/ unit directories, removed at the end of a test.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "client/request_block.hpp"
#include "exchange/server_config.hpp"

namespace quorvel::test {

using Bytes = std::vector<std::uint8_t>;

// Windows file systems ignore letter case and drop trailing full stops: "menu.bas" and
// "MENU.BAS" are one file there. Tables of cases give both expectations.
#ifdef _WIN32
inline constexpr bool host_ignores_case = true;
#else
inline constexpr bool host_ignores_case = false;
#endif
// The expectation of a case on this host: on_posix, or on_windows where case is ignored.
template <typename T>
T on_host(T on_posix, T on_windows) {
    return host_ignores_case ? on_windows : on_posix;
}

// A directory as the server writes it (log lines, quorvel.ini): the host's separators, one at
// the end; and the line end of quorvel.ini, the one the host's own editor expects.
inline std::string directory_text(const std::filesystem::path& directory) {
    return (directory / "").string();
}
inline const std::string ini_line_end = on_host<std::string>("\n", "\r\n");

// A fresh, empty directory under the system's temporary directory, removed with all it holds
// (whatever permissions a test gave its contents) at the end.
class TempDirectory {
  public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// A temporary directory holding the unit directories a/ and b/, where a server starts.
class TempStartDirectory {
  public:
    TempStartDirectory();

    const std::filesystem::path& path() const { return directory_.path(); }
    // START, START/a/ and START/b/ (the unit directories end with a separator).
    ServerConfig config() const { return default_config(path().string()); }
    std::filesystem::path system_dir() const { return path() / "a"; }
    std::filesystem::path work_dir() const { return path() / "b"; }
    std::filesystem::path mailbox(int station) const;

  private:
    TempDirectory directory_;
};

// Makes path the process's current directory for the life of the object, then goes back.
class ScopedCurrentPath {
  public:
    explicit ScopedCurrentPath(const std::filesystem::path& path)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~ScopedCurrentPath() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    ScopedCurrentPath(const ScopedCurrentPath&) = delete;
    ScopedCurrentPath& operator=(const ScopedCurrentPath&) = delete;

  private:
    std::filesystem::path previous_;
};

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);
void write_text(const std::filesystem::path& path, const std::string& text);

// The host's own view of a file, as a station's host would see it: its time of last change set
// to when, its size as the host's stat reports it (also for a directory), local calendar fields.
void set_modified_time(const std::filesystem::path& path, std::time_t when);
std::uint64_t host_reported_size(const std::filesystem::path& path);
std::tm local_fields(std::time_t when);

// NR3.DAT bytes: 27 bytes, the count byte, then each signature (padded with spaces to 32 bytes)
// and its 12-byte boot descriptor (unit, name and extension padded with spaces).
struct Application {
    std::string signature;
    std::uint8_t unit;
    std::string name;
    std::string extension;
};
Bytes nr3_dat(const std::vector<Application>& applications);

// An emulated disk file: a header as crefi writes it (nature 1, type, mode, end position
// 128 + data size), then the data.
Bytes disk_file(const Bytes& data, std::uint8_t type = 0, std::uint8_t mode = 0);

// Request blocks: the station client's builder, which the tools use too.
using client::request;
using client::set_descriptor;

}  // namespace quorvel::test
