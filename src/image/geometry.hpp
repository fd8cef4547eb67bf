// Geometry of a Thomson floppy side: 16 sectors a track, 128 or 256 bytes a sector, 40 or 80
// tracks, blocks of 8 sectors (two a track), the file system on track 20.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel::image {

inline constexpr int sectors_per_track = 16;
inline constexpr int sectors_per_block = 8;
inline constexpr int blocks_per_track = 2;
inline constexpr int directory_track = 20;
inline constexpr int name_sector = 1;  // disk name in bytes 0..7
inline constexpr int fat_sector = 2;
inline constexpr int first_directory_sector = 3;
inline constexpr int last_directory_sector = 16;
inline constexpr std::size_t directory_entry_size = 32;
inline constexpr std::size_t disk_name_size = 8;

enum class Density { single, dual };

struct Geometry {
    int tracks = 80;  // 40 or 80
    Density density = Density::dual;
    int sides = 1;  // 1 or 2 (.fd only)

    constexpr std::size_t sector_size() const { return density == Density::single ? 128 : 256; }
    // Double density leaves the last byte of every sector unused.
    constexpr std::size_t data_bytes_per_sector() const {
        return density == Density::single ? 128 : 255;
    }
    constexpr std::size_t side_size() const {
        return static_cast<std::size_t>(tracks) * sectors_per_track * sector_size();
    }
    constexpr std::size_t image_size() const {
        return side_size() * static_cast<std::size_t>(sides);
    }
    constexpr int blocks() const { return tracks * blocks_per_track; }
    constexpr std::size_t directory_entries() const {
        return static_cast<std::size_t>(last_directory_sector - first_directory_sector + 1) *
               (sector_size() / directory_entry_size);
    }
    constexpr std::size_t block_data_bytes() const {
        return sectors_per_block * data_bytes_per_sector();
    }
};

// Byte offset of a sector (track 0.., sector 1..16) from the start of its side.
inline std::size_t sector_offset(const Geometry& geometry, int track, int sector) {
    return (static_cast<std::size_t>(track) * sectors_per_track +
            static_cast<std::size_t>(sector - 1)) *
           geometry.sector_size();
}

// The two blocks of the directory track, never given to files.
inline bool is_system_block(int block) {
    return block / blocks_per_track == directory_track;
}

inline int block_track(int block) {
    return block / blocks_per_track;
}
inline int block_first_sector(int block) {
    return 1 + (block % blocks_per_track) * sectors_per_block;
}

const char* density_name(Density density);

}  // namespace quorvel::image
