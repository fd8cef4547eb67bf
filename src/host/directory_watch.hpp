// Tells which station mailboxes of a directory changed, so that the service cycle opens only
// those. A watch reports names, never contents, and may lose changes (a full queue, a directory
// on a share written from another host): its user keeps a slow sweep of every mailbox.
//
// A front-end waits on handle() together with its other events (a descriptor in poll or a socket
// notifier on POSIX, a wait on the handle on Windows) and, when it is ready, lets the service
// cycle take the changes. A watch for another host implements this class and is returned by
// watch_directory for that host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel {

// POSIX: a file descriptor that turns readable; Windows: a HANDLE that is signalled.
using WatchHandle = std::intptr_t;

class DirectoryWatch {
  public:
    enum class Status {
        ok,
        overflowed,  // some changes were lost: every mailbox may have changed
        failed,      // the watch reports nothing any more (the directory was removed or moved)
    };

    virtual ~DirectoryWatch() = default;

    virtual WatchHandle handle() const = 0;
    // Takes the changes reported so far, without blocking, and calls changed(station) for each
    // one to a mailbox name, in the order of the changes. A take ends however fast changes keep
    // coming: those made during it are left for the next take (the handle stays ready).
    virtual Status take_changes(const std::function<void(int station)>& changed) = 0;
};

// The station of a mailbox name "pNN.nr3" (letters in any case, NN from 01 to 31), or 0.
int mailbox_station(std::string_view name);

// A watch of directory for mailboxes that are created, written, closed after writing or moved
// in; nullptr when the host offers no watch or it could not be set up.
std::unique_ptr<DirectoryWatch> watch_directory(const std::string& directory);

}  // namespace quorvel
