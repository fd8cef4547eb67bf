// What a station may reach on a unit, asked at every use: by the handlers that name a file, the
// catalogue, network start-up (NR3.DAT) and the web console's listing and downloads. A unit's
// directory is looked at as it is now, not as it was at start-up: one replaced by a symbolic link
// to the start directory while the server runs would hand the stations the mailboxes, the lock
// and quorvel.ini.
//
// A unit is refused when its directory is the start directory or one of its parents (compared by
// identity, so that a link, a bind mount, another letter case or a relative path are seen
// through), when its text cannot be a host path (it holds a NUL byte), or when its path names
// another directory than the one chosen (at start-up or by a browse): a unit moved away and
// replaced by a link to any other directory while the server runs serves nothing there until it
// is chosen again. A name reaches the unit
// only as a plain entry of its directory, and an entry that is a symbolic link (on Windows any
// reparse point) only when it leads inside that directory: a link to a mailbox, to quorvel.lock
// or to a file outside the units is as a file that is not there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

enum class UnitReach {
    usable,                // a directory that is neither the start directory nor above it
    none,                  // empty text: the unit has no directory
    unusable_path,         // the text holds a NUL byte: no host path can name it
    missing,               // nothing of that name, or no directory
    over_start_directory,  // the start directory itself, or a directory above it
    replaced,              // another directory than the one chosen
};

// Takes directory as a unit's chosen directory: the one its path names now (its identity) is the
// one served from now on. A directory missing now is taken the first time it is seen. Called
// when a unit gets its directory (start-up, a browse); a path never chosen is looked at as it is.
void choose_unit_directory(const std::string& directory);

// The unit directory as it is now, seen from start_directory. One look at the directory (its
// identity) per call, compared with the chosen directory's; the identities of the start
// directory and its parents are taken once per start directory and thread.
UnitReach unit_reach(const std::string& directory, const std::string& start_directory);

// Whether a station may use the unit at all: a refused unit has no directory for it (its
// requests fail as those of a unit without one). A missing directory is not refused: its opens
// and listings fail as the host's would.
inline bool unit_refused(UnitReach reach) {
    return reach == UnitReach::unusable_path || reach == UnitReach::over_start_directory ||
           reach == UnitReach::replaced;
}

// Whether name stays a plain entry of a unit directory: not empty once the trailing full stops a
// host may drop are gone, not "." or "..", no path separator, no NUL byte.
bool stays_in_unit(std::string_view name);

// Whether the entry at path (an entry of the unit directory: directory followed by a name that
// stays in it) may be served. Anything that is not a link may, for one look at the entry; a link
// only when where it leads, every link on the way followed, lies inside the unit directory as it
// resolves now (not the directory itself). A dangling link leads nowhere and is refused, so that
// no creation goes through it. A missing entry may be served: opening it fails as the host's
// would, creating it makes a plain file.
bool entry_in_unit(const std::string& directory, const std::string& path);

// What to open for the entry at path, under the same rule as entry_in_unit, looked at again:
// path itself when it is no link (or missing), where the link leads when that lies inside the
// unit, nullopt otherwise. The open that follows must not follow a link at the last component
// (HostFile::Links::refuse): an entry swapped for a link between this look and the open is
// refused rather than followed out of the unit.
std::optional<std::string> entry_to_open(const std::string& directory, const std::string& path);

// directory followed by name (directory ends with a separator) when the unit is usable now, name
// stays in it and its entry is served (entry_in_unit); nullopt otherwise. The web console's
// listing and downloads go through it.
std::optional<std::string> path_in_unit(const std::string& directory,
                                        const std::string& start_directory, std::string_view name);

}  // namespace quorvel
