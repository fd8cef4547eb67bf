// What is the same on every host: what a refused server says, and a lock handed on.
#include "host/directory_lock.hpp"

#include <utility>

namespace quorvel {

void DirectoryLock::refuse_as_held(long holder) {
    refusal_.held = true;
    refusal_.holder = holder;
    refusal_.reason = holder > 0 ? "est déjà servi par le processus " + std::to_string(holder)
                                 : std::string("est déjà servi par un autre processus");
}

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : held_(std::exchange(other.held_, false)),
      directory_hold_(std::exchange(other.directory_hold_, -1)),
      file_fd_(std::exchange(other.file_fd_, -1)),
      refusal_(std::move(other.refusal_)) {}

}  // namespace quorvel
