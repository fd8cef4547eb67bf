// The exclusive hold of one server on its start directory: two servers in the same directory
// would answer the same mailboxes and corrupt each other's replies.
//
// The hold needs no file of its own: on POSIX it is a lock (flock) on the start directory
// itself, opened read-only; on Windows a named mutex whose name comes from the directory's
// identity (volume serial number and file index), so that any path to the same directory finds
// it. Where the server may write the directory, it also takes a lock on the file "quorvel.lock"
// in it, which holds the holder's process number: a refused server names that process, and the
// file's lock also holds across a network file system, where the directory's may not. The file
// is opened once and its lock belongs to that one open file (open_file_lock.hpp; on Windows,
// its handle): no other descriptor of quorvel.lock, in the holder's process or elsewhere, lets
// it go. The host releases both when the holder ends, however it ends (a crash or a kill
// included), so a stale file never keeps a new server out. When neither can be taken, the
// server must not serve.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

inline constexpr const char* lock_file_name = "quorvel.lock";

class DirectoryLock {
  public:
    struct Refusal {
        long holder = 0;    // the process that holds the lock, 0 when the host does not say
        bool held = false;  // false: the lock could not be taken at all
        // Why, after the directory in the refusal line: "est déjà servi par le processus 12",
        // "est déjà servi par un autre processus", "ne peut pas être verrouillé (...)".
        std::string reason;
    };

    // Takes the lock on directory, without waiting; the refusal when another process holds it
    // or it cannot be taken.
    static DirectoryLock acquire(const std::string& directory);

    DirectoryLock(DirectoryLock&& other) noexcept;
    DirectoryLock& operator=(DirectoryLock&&) = delete;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    ~DirectoryLock();

    bool held() const { return held_; }
    const Refusal& refusal() const { return refusal_; }

  private:
    DirectoryLock() = default;
    void refuse_as_held(long holder);

    bool held_ = false;
    // POSIX: the start directory's descriptor, locked; Windows: the mutex's handle. -1: none.
    std::intptr_t directory_hold_ = -1;
    int file_fd_ = -1;  // quorvel.lock with its lock, when it could be opened for writing
    Refusal refusal_;
};

}  // namespace quorvel
