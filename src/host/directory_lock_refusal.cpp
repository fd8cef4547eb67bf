// What a refused server says, the same on every host.
#include "host/directory_lock.hpp"

namespace quorvel {

void DirectoryLock::refuse_as_held(long holder) {
    refusal_.held = true;
    refusal_.holder = holder;
    refusal_.reason = holder > 0 ? "est déjà servi par le processus " + std::to_string(holder)
                                 : std::string("est déjà servi par un autre processus");
}

}  // namespace quorvel
