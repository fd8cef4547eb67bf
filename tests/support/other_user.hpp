// Programs started as another user, for tests of what a server or a station meets when its user
// is not the test's: root starts them through setpriv, from a script that a test runs in place
// of the program (ServerProcess, run_tool), with the umask the user would have. POSIX only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorvel::test {

struct OtherUser {
    std::string user;               // a user name or number for setpriv ("nobody", "65534")
    std::string group;              // its one group, a name or number ("nogroup", "100")
    std::optional<unsigned> umask;  // set before the program starts, e.g. 002
};

inline const OtherUser nobody{"nobody", "nogroup", std::nullopt};

// Why programs cannot be started as user here (not root, no setpriv, a user setpriv refuses),
// or nullopt when they can.
std::optional<std::string> why_not_startable_as(const OtherUser& user);

// Writes the script name in scripts that starts program as user, with the user's umask, in the
// directory it is started in and with the arguments it is given; returns its path.
std::filesystem::path script_starting_as(const std::filesystem::path& scripts,
                                         const OtherUser& user,
                                         const std::filesystem::path& program,
                                         const std::string& name = "start_as_other_user.sh");

}  // namespace quorvel::test
