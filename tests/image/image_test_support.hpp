// Helpers shared by the image tests: a temporary folder, whole-file reads and writes, files
// with recognisable bytes.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "image/file_system.hpp"

namespace quorvel::image::testing {

// Owns a uniquely named folder under the system temporary directory for as long as the object
// lives. Copying is deleted, so exactly one destructor removes the folder.
class TempFolder {
  public:
    TempFolder() {
        std::random_device seed;
        // The name joins two draws of std::random_device, which makes it unlikely that tests
        // running in parallel pick the same folder. create_directories throws if the folder cannot
        // be made.
        path_ = std::filesystem::temp_directory_path() /
                ("quorvel-image-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code error;
        // The error_code overload keeps remove_all from throwing inside a destructor. A folder
        // that cannot be removed is left behind without any report.
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Reads the whole file as raw bytes through stream iterators. A missing or unreadable file gives
// an empty vector, not an error.
inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // trunc drops any former content, so afterwards the file holds exactly these bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// size bytes that differ from one position to the next and from one seed to another.
inline std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed = 1) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // With seed 1, positions 0, 1 and 2 give 31, 38 and 45. The i / 251 term adds one every
        // 251 bytes, so a long buffer does not repeat after 256 bytes even though i * 7 alone
        // would.
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed * 31 + i / 251) & 0xFF);
    }
    return bytes;
}

inline ThomsonFile make_file(const std::string& name, const std::string& extension,
                             std::size_t size, std::uint8_t type = 2, std::uint8_t flag = 0) {
    ThomsonFile file;
    file.name = name;
    file.extension = extension;
    file.type = type;
    file.flag = flag;
    file.date = {13, 12, 26};
    // The seed is the name length plus the size, so files that differ in either get different
    // bytes.
    file.data = pattern(size, static_cast<unsigned>(name.size() + size));
    return file;
}

// Runs a shell command line; returns its exit status (-1 when it could not run).
inline int run_command(const std::string& command) {
    // Output is thrown away. A status of -1 means the shell could not be started, and a child that
    // did not exit normally (for example, one killed by a signal) is also reported as -1.
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    if (status == -1 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

inline bool has_imgtool() {
    // `command -v` exits with 0 only when imgtool is found on PATH.
    return run_command("command -v imgtool") == 0;
}

inline std::string quoted(const std::filesystem::path& path) {
    // Single quotes make the shell take a path containing spaces as one word.
    return "'" + path.string() + "'";
}

}  // namespace quorvel::image::testing
