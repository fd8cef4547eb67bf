// The per-station listing of a unit directory that a catp opens and later cats calls continue.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvel {

// One open listing of a host directory, read one entry at a time in the host's own order.
class CatalogueCursor {
  public:
    // Stands before the first entry; nullopt when the directory is missing or is no directory.
    static std::optional<CatalogueCursor> open(const std::string& directory);

    // The next entry's name, bytes as the host gives them; nullopt at the end, and on every
    // call after that.
    std::optional<std::string> next();

  private:
    explicit CatalogueCursor(std::filesystem::directory_iterator entries)
        : entries_(std::move(entries)) {}

    std::filesystem::directory_iterator entries_;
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
