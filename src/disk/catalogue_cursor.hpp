// The per-station listing of a unit directory that a catp opens and later cats calls continue.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "disk/catalogue_name.hpp"

namespace quorvel {

struct CatalogueListing;

// One open listing of a host directory, in the host's own order, taken when catp opened it.
// The catalogue names of a directory are worked out once per listing of it and shared, so a
// filter that matches nothing runs through a large unit without touching the host.
class CatalogueCursor {
  public:
    struct Entry {
        std::string host_name;
        CatalogueName name;
    };

    // Stands before the first entry; nullopt when the directory is missing or is no directory.
    static std::optional<CatalogueCursor> open(const std::string& directory);

    // Uses up names up to and including the next one whose catalogue name matches filter, and
    // returns it; nullopt at the end, and on every call after that. Names that begin with a full
    // stop, and names with no station form (station_names.hpp), have no catalogue name and are
    // passed over.
    std::optional<Entry> next_matching(const CatalogueName& filter);

  private:
    explicit CatalogueCursor(std::shared_ptr<const CatalogueListing> listing)
        : listing_(std::move(listing)) {}

    std::shared_ptr<const CatalogueListing> listing_;
    std::size_t position_ = 0;
};

// One cursor slot per station number; slot 0 belongs to no station.
class CatalogueCursors {
  public:
    static constexpr int slot_count = 32;

    // The station's slot (1..31); any other number gets slot 0.
    std::optional<CatalogueCursor>& slot(int station);

  private:
    std::array<std::optional<CatalogueCursor>, slot_count> slots_{};
};

}  // namespace quorvel
