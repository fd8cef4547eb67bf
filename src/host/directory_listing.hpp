// The entries of a host directory, listed once and reused for as long as the directory is
// unchanged, so that a lookup ignoring case or a catalogue that matches nothing costs no scan
// of a unit holding many files.
//
// A listing is taken again when the directory's identity or modification time differs from the
// one seen when it was taken. A listing taken while that time was recent (within the host's
// timestamp resolution, counted generously as two seconds) is not trusted: an entry added in
// the same clock tick would leave the time unchanged, so such a listing is taken afresh on each
// use until the directory has been left alone for a while.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel {

class DirectoryListing {
  public:
    explicit DirectoryListing(std::vector<std::string> names) : names_(std::move(names)) {}

    // Entry names in the host's listing order; "." and ".." are left out.
    const std::vector<std::string>& names() const { return names_; }
    // The index of the entry equal to name ignoring ASCII case; of several, the one that comes
    // first in byte order ("Data" before "data").
    std::optional<std::size_t> find_ignoring_case(std::string_view name) const;

  private:
    std::vector<std::string> names_;
    mutable std::atomic<unsigned> questions_{0};
    mutable std::once_flag folded_once_;
    mutable std::unordered_map<std::string, std::size_t> by_folded_name_;
};

// The listing of directory (a path with or without a final separator); nullptr when it cannot
// be listed (missing, not a directory, no permission). The result stays valid while it is held,
// whatever happens to the directory.
std::shared_ptr<const DirectoryListing> list_directory(const std::string& directory);

// The entry names of directory as the host gives them now, uncached, as UTF-8 text (on Windows
// from the wide calls, whatever the path's length); "." and ".." are left out. nullopt when it
// cannot be listed.
std::optional<std::vector<std::string>> read_directory_names(const std::string& directory);

std::string fold_ascii_case(std::string_view name);

}  // namespace quorvel
