// The exclusive hold of one server on its start directory: two servers in the same directory
// would answer the same mailboxes and corrupt each other's replies.
//
// The hold is a lock on the file "quorvel.lock" in the directory, taken without waiting. The
// host releases it when the holder ends, however it ends (a crash or a kill included), so a
// stale file never keeps a new server out. The file holds the holder's process number, for
// people; the number a refused server reports comes from the host's lock itself.
#pragma once

#include <optional>
#include <string>

namespace quorvel {

inline constexpr const char* lock_file_name = "quorvel.lock";

class DirectoryLock {
  public:
    struct Refusal {
        long holder = 0;    // the process that holds the lock, 0 when the host does not say
        bool held = false;  // false: the lock file could not be opened at all
    };

    // Takes the lock on directory; the refusal when another process holds it or it cannot be
    // taken.
    static DirectoryLock acquire(const std::string& directory);

    DirectoryLock(DirectoryLock&& other) noexcept;
    DirectoryLock& operator=(DirectoryLock&&) = delete;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    ~DirectoryLock();

    bool held() const { return fd_ >= 0; }
    const Refusal& refusal() const { return refusal_; }

  private:
    DirectoryLock() = default;
    int fd_ = -1;
    Refusal refusal_;
};

}  // namespace quorvel
