// The file system of one Thomson floppy side, all on track 20: the disk name (sector 1), the FAT
// (sector 2: byte b + 1 describes block b) and the directory (sectors 3..16, 32-byte entries).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/geometry.hpp"
#include "image/result.hpp"

namespace quorvel::image {

namespace fat {
inline constexpr std::uint8_t free_block = 0xFF;
inline constexpr std::uint8_t reserved_block = 0xFE;
inline constexpr std::uint8_t reserved_block_alt = 0xFB;  // written by some tools' comments
inline constexpr std::uint8_t last_block_base = 0xC0;     // 0xC1..0xC8: last block, n sectors
inline constexpr std::uint8_t max_next_block = 0xBF;
}  // namespace fat

namespace entry {
inline constexpr std::size_t name = 0x00;       // 8 bytes, padded with spaces
inline constexpr std::size_t extension = 0x08;  // 3 bytes, padded with spaces
inline constexpr std::size_t type = 0x0B;       // 0 BASIC, 1 data, 2 machine code, 3 text
inline constexpr std::size_t flag = 0x0C;       // 0x00 binary, 0xFF ASCII
inline constexpr std::size_t first_block = 0x0D;
inline constexpr std::size_t last_sector_bytes = 0x0E;  // big-endian
inline constexpr std::size_t comment = 0x10;            // 8 bytes
inline constexpr std::size_t date = 0x18;               // day, month, year
inline constexpr std::size_t name_size = 8;
inline constexpr std::size_t extension_size = 3;
inline constexpr std::size_t comment_size = 8;
inline constexpr std::uint8_t deleted = 0x00;     // first byte of a deleted entry
inline constexpr std::uint8_t never_used = 0xFF;  // first byte of the end of the directory
}  // namespace entry

// Value of a never-written byte on a freshly formatted disk.
inline constexpr std::uint8_t format_filler = 0xE5;

struct ThomsonFile {
    std::string name;       // trailing spaces removed
    std::string extension;  // trailing spaces removed, may be empty
    std::uint8_t type = 0;
    std::uint8_t flag = 0;
    std::array<std::uint8_t, 3> date{};  // day, month, year (two digits)
    std::vector<std::uint8_t> data;

    // "NAME.EXT", or "NAME" when the extension is empty.
    std::string host_name() const;
};

// One side's raw sectors with their geometry.
struct SideView {
    Geometry geometry;
    std::span<const std::uint8_t> bytes;  // geometry.side_size() bytes
};

// True when the FAT of the side is well formed: every entry free, reserved, a block of the disk
// or a last-block mark, and the directory track's blocks reserved. Used to tell geometries apart.
bool fat_looks_valid(const SideView& side);

// Every file of the side, in directory order, with its exact bytes. Fails on a chain that loops
// or leaves the disk, an impossible first block, sector count or last-sector byte count.
Result<std::vector<ThomsonFile>> read_files(const SideView& side);

// Whether files fit one side of the geometry: names of 1..8 + 0..3 characters, enough
// directory entries and free blocks.
Status check_fits(const Geometry& geometry, const std::vector<ThomsonFile>& files);

// A freshly formatted side holding files (which must pass check_fits).
std::vector<std::uint8_t> build_side(const Geometry& geometry,
                                     const std::vector<ThomsonFile>& files);

// Blocks a file of size bytes takes (one at least: an empty file keeps one sector).
int blocks_for(const Geometry& geometry, std::size_t size);

}  // namespace quorvel::image
