// A directory known by what it is rather than by its path: its identity (device or volume, and
// file index), and a handle kept on it, so that the server can tell later whether its path still
// names the same directory, or whether it was moved away or removed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

struct DirectoryIdentity {
    std::uint64_t volume = 0;  // the device (POSIX) or the volume's serial number (Windows)
    std::uint64_t index = 0;   // the inode or the file index

    bool operator==(const DirectoryIdentity&) const = default;
};

// nullopt when directory is missing, cannot be reached or is no directory.
std::optional<DirectoryIdentity> identity_of_directory(const std::string& directory);

class HeldDirectory {
  public:
    enum class Fate {
        in_place,  // the path names the held directory
        moved,     // the held directory lives on elsewhere; the path names another or nothing
        removed,   // the held directory was removed
    };

    // Opens a handle on directory; nullopt when it cannot be.
    static std::optional<HeldDirectory> open(const std::string& directory);

    HeldDirectory(HeldDirectory&& other) noexcept;
    HeldDirectory& operator=(HeldDirectory&&) = delete;
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;
    ~HeldDirectory();

    const std::string& path() const { return path_; }
    // What became of the held directory, seen through its path now.
    Fate fate() const;
    // Whether the path still names the held directory, by a look cheap enough to take before
    // every request. On Windows it compares the file index and leaves the volume out (under
    // Wine every query of a volume's serial number is a round trip to another process, some
    // milliseconds on a busy host): only a directory of another volume with the very same file
    // index, put in its place, looks in place; fate() tells it.
    bool looks_in_place() const;

  private:
    HeldDirectory(std::intptr_t handle, std::string path, DirectoryIdentity identity)
        : handle_(handle), path_(std::move(path)), identity_(identity) {}

    std::intptr_t handle_ = -1;
    std::string path_;
    DirectoryIdentity identity_;
};

}  // namespace quorvel
