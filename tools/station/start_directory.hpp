// The server's start directory as quorvel-station is given it: checked before any request, and
// looked at again when the server does not answer.
#pragma once

#include <optional>
#include <string>

namespace quorvel::tools {

// A CLI11 validator of -C: an empty text accepts the directory. Refuses a path that is no
// directory, and a directory holding NR3.DAT without quorvel.ini: a unit directory (A:), where
// a mailbox would show up in the floppy's catalogue.
std::string check_start_directory(const std::string& directory);

// Why a server in directory may not have answered station: a mailbox that the server's user
// may not write, an NR3.DAT that cannot be read (the server does not serve without it), or no
// server running there.
std::string unanswered_hint(const std::string& directory, int station);

// Why a server of another user may be unable to answer in mailbox: on POSIX, a mailbox that
// only its owner may write, in a start directory that belongs to another user (the server's,
// as a shared set-up has it). nullopt when nothing points that way.
std::optional<std::string> mailbox_access_hint(const std::string& mailbox,
                                               const std::string& start_directory);

}  // namespace quorvel::tools
