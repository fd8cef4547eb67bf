/*
 * Checks whether programs can be started as another user, and writes shell scripts that start them
 * that way. Both build the same setpriv command from the user and group, so a check that passes
 * here has tried the very prefix the script's exec uses.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/other_user.hpp"

namespace quorvel::test {

namespace {

namespace fs = std::filesystem;

// Real and effective ids both change, and --clear-groups drops the supplementary groups root would
// otherwise pass on, so the program runs with only the one group.
std::string setpriv_prefix(const OtherUser& user) {
    return "setpriv --reuid=" + user.user + " --regid=" + user.group + " --clear-groups";
}

}  // namespace

std::optional<std::string> why_not_startable_as(const OtherUser& user) {
    if (::geteuid() != 0) {
        return "only root can start a program as another user";
    }
    // Runs true under setpriv: a nonzero status means setpriv is missing or refuses this user or
    // group; its error text is discarded.
    if (std::system((setpriv_prefix(user) + " true 2>/dev/null").c_str()) != 0) {
        return "setpriv cannot start a program as " + user.user + ":" + user.group;
    }
    return std::nullopt;
}

fs::path script_starting_as(const fs::path& scripts, const OtherUser& user, const fs::path& program,
                            const std::string& name) {
    const fs::path script = scripts / name;
    std::ofstream out(script);
    out << "#!/bin/sh\n";
    if (user.umask) {
        char mask[8];
        // Printed in octal with at least three digits, so an umask of 2 is written as 002.
        std::snprintf(mask, sizeof mask, "%03o", *user.umask);
        out << "umask " << mask << "\n";
    }
    // exec replaces the shell, so the program keeps the script's process and working directory;
    // the single quotes keep a path with spaces whole, and "$@" passes every argument unsplit.
    out << "exec " << setpriv_prefix(user) << " '" << program.string() << "' \"$@\"\n";
    out.close();
    // Readable and runnable by all, as is the folder that holds it (the program's user may
    // start in it).
    const auto everyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(script, everyone);
    fs::permissions(scripts, everyone);
    return script;
}

}  // namespace quorvel::test
