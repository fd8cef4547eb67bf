// The server's start directory as quorvel-station is given it: checked before any request, and
// looked at again when the server does not answer.
#pragma once

#include <string>

namespace quorvel::tools {

// A CLI11 validator of -C: an empty text accepts the directory. Refuses a path that is no
// directory, and a directory holding NR3.DAT without quorvel.ini: a unit directory (A:), where
// a mailbox would show up in the floppy's catalogue.
std::string check_start_directory(const std::string& directory);

// Why a server in directory may not have answered: an NR3.DAT that cannot be read (the server
// does not serve without it), or no server running there.
std::string unanswered_hint(const std::string& directory);

}  // namespace quorvel::tools
