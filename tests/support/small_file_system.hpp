// A small file system for the life of the object (Linux, as root): a tmpfs of a given size
// mounted on a fresh directory, in a mount namespace of the test process's own, so that no other
// process sees it. While it lives, TMPDIR names it: the temporary and start directories a test
// makes meanwhile (TempDirectory, TempStartDirectory, StationHarness) are made on it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvel::test {

class SmallFileSystem {
  public:
    explicit SmallFileSystem(std::size_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Why it could not be made (not root, no mount namespace in a process with threads...), or
    // nullopt when it is there.
    const std::optional<std::string>& why_not() const { return why_not_; }
    const std::filesystem::path& path() const { return path_; }

    // Fills the file system with a filler file until the host refuses more, then gives back
    // `left` bytes (the file system counts whole pages of 4096 bytes).
    void fill(std::size_t left = 0);

  private:
    std::filesystem::path path_;
    std::optional<std::string> why_not_;
    std::optional<std::string> saved_tmpdir_;
    bool mounted_ = false;
};

inline constexpr std::size_t page_bytes = 4096;

}  // namespace quorvel::test
