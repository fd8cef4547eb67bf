// The mailbox's access on POSIX: its mode and owner against the start directory's owner.
#include <sys/stat.h>

#include <cstdio>

#include "start_directory.hpp"
#include "text/command_text.hpp"

namespace quorvel::tools {

std::optional<std::string> mailbox_access_hint(const std::string& mailbox,
                                               const std::string& start_directory) {
    struct stat box {};
    struct stat directory {};
    if (::stat(mailbox.c_str(), &box) != 0 || ::stat(start_directory.c_str(), &directory) != 0 ||
        box.st_uid == directory.st_uid) {
        return std::nullopt;
    }
    // The server's user writes through the group when it shares the mailbox's, or as any user.
    const bool group_writes = (box.st_mode & S_IWGRP) != 0 && box.st_gid == directory.st_gid;
    if (group_writes || (box.st_mode & S_IWOTH) != 0) {
        return std::nullopt;
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(box.st_mode & 07777));
    return mailbox + " (mode " + mode +
           ") may be written by its owner only, and the start directory belongs to another "
           "user: a server running as that user can read the request but cannot answer it. "
           "Start stations with umask 002 in a start directory of the server's group (the "
           "mailbox is then made writable by the group), or run: chmod g+w " +
           command_argument(mailbox);
}

}  // namespace quorvel::tools
