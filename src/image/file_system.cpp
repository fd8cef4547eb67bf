/*
 * Reads and writes the file system of one floppy side. read_files walks the directory sectors of
 * the directory track in order, stops at the first never-used entry and skips deleted ones, and
 * read_chain follows each entry's FAT chain to collect the file's bytes, checking range, system
 * blocks and loops as it goes. fat_looks_valid checks the FAT sector alone. In the other
 * direction, check_fits must pass before build_side, which formats a whole side and lays files out
 * block after block from block 0, skipping the directory track's blocks, then writes their
 * directory entries and FAT links.
 */
#include "image/file_system.hpp"

#include <algorithm>

#include "text/station_text.hpp"

namespace quorvel::image {

namespace {

// A sector (1..16) of the directory track, cut from the side's bytes; the FAT, name and directory
// all live there.
std::span<const std::uint8_t> sector(const SideView& side, int number) {
    return side.bytes.subspan(sector_offset(side.geometry, directory_track, number),
                              side.geometry.sector_size());
}

// Only trailing spaces are removed. An all-space field gives the empty string, because
// find_last_not_of then returns npos.
std::string trimmed(std::span<const std::uint8_t> bytes) {
    std::string text(bytes.begin(), bytes.end());
    const auto end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Accepts base + 1 through base + sectors_per_block: 0xC3, for example, means a last block using 3
// sectors. The base itself is excluded, so a last block always has at least one sector.
bool is_last_block_mark(std::uint8_t value) {
    return value > fat::last_block_base && value <= fat::last_block_base + sectors_per_block;
}

bool is_reserved_mark(std::uint8_t value) {
    return value == fat::reserved_block || value == fat::reserved_block_alt;
}

std::string block_text(int block) {
    return "block " + std::to_string(block);
}

// The bytes of the file whose directory entry is raw, following its FAT chain.
Result<std::vector<std::uint8_t>> read_chain(const SideView& side,
                                             std::span<const std::uint8_t> raw) {
    const Geometry& geometry = side.geometry;
    const auto fat_bytes = sector(side, fat_sector);
    const int blocks = geometry.blocks();
    const std::size_t per_sector = geometry.data_bytes_per_sector();
    // The byte count is stored big-endian: bytes 0x00 0x5A give 90. It is checked against
    // per_sector so that the last subspan never runs past its sector.
    const std::size_t last_bytes =
        (std::size_t{raw[entry::last_sector_bytes]} << 8) | raw[entry::last_sector_bytes + 1];
    if (last_bytes > per_sector) {
        return Error{"last sector holds " + std::to_string(last_bytes) + " bytes, more than " +
                     std::to_string(per_sector)};
    }
    // Each block may be entered once. A chain can therefore take at most blocks steps before it is
    // stopped, so the loop always ends.
    std::vector<bool> visited(static_cast<std::size_t>(blocks), false);
    std::vector<std::uint8_t> data;
    int block = raw[entry::first_block];
    for (;;) {
        // The block comes from one unsigned byte, so it is never negative. Only the upper bound
        // needs checking before visited is indexed.
        if (block >= blocks) {
            return Error{"FAT chain reaches " + block_text(block) + ", outside the disk's " +
                         std::to_string(blocks) + " blocks"};
        }
        if (is_system_block(block)) {
            return Error{"FAT chain reaches " + block_text(block) + " of the directory track"};
        }
        if (visited[static_cast<std::size_t>(block)]) {
            return Error{"FAT chain loops back to " + block_text(block)};
        }
        visited[static_cast<std::size_t>(block)] = true;
        // FAT byte b + 1 describes block b; byte 0 belongs to no block.
        const std::uint8_t link = fat_bytes[static_cast<std::size_t>(block) + 1];
        int sectors = sectors_per_block;
        if (is_last_block_mark(link)) {
            sectors = link - fat::last_block_base;
        } else if (link > fat::max_next_block) {
            return Error{"FAT chain reaches " + block_text(block) + ", marked " +
                         (link == fat::free_block ? std::string("free")
                          : is_reserved_mark(link)
                              ? std::string("reserved")
                              : "with the impossible value " + std::to_string(link)) +
                         " in the FAT"};
        }
        for (int s = 0; s < sectors; ++s) {
            // Only the last sector of the last block is cut to last_bytes. Every other sector
            // gives per_sector bytes, 255 in double density, so the unused final byte is skipped.
            const bool last = is_last_block_mark(link) && s == sectors - 1;
            const auto from = side.bytes.subspan(
                sector_offset(geometry, block_track(block), block_first_sector(block) + s),
                last ? last_bytes : per_sector);
            data.insert(data.end(), from.begin(), from.end());
        }
        if (is_last_block_mark(link)) {
            return data;
        }
        block = link;
    }
}

}  // namespace

std::string ThomsonFile::host_name() const {
    return extension.empty() ? name : name + "." + extension;
}

// Rounds up by whole blocks. In double density a block holds 8 × 255 = 2040 bytes, so 2041 bytes
// take 2 blocks and an empty file still takes 1.
int blocks_for(const Geometry& geometry, std::size_t size) {
    const std::size_t per_block = geometry.block_data_bytes();
    return std::max(1, static_cast<int>((size + per_block - 1) / per_block));
}

bool fat_looks_valid(const SideView& side) {
    const auto fat_bytes = sector(side, fat_sector);
    const int blocks = side.geometry.blocks();
    for (int block = 0; block < blocks; ++block) {
        const std::uint8_t value = fat_bytes[static_cast<std::size_t>(block) + 1];
        if (is_system_block(block)) {
            if (!is_reserved_mark(value)) {
                return false;
            }
        } else if (value != fat::free_block && !is_reserved_mark(value) &&
                   !is_last_block_mark(value) && value >= blocks) {
            return false;
        }
    }
    return true;
}

Result<std::vector<ThomsonFile>> read_files(const SideView& side) {
    std::vector<ThomsonFile> files;
    // Counts every entry, deleted ones included, so the number in an error message is the entry's
    // 1-based position in the directory.
    int number = 0;
    for (int dir_sector = first_directory_sector; dir_sector <= last_directory_sector;
         ++dir_sector) {
        const auto bytes = sector(side, dir_sector);
        // Eight 32-byte entries fit a 256-byte sector and four fit a 128-byte one.
        for (std::size_t at = 0; at + directory_entry_size <= bytes.size();
             at += directory_entry_size) {
            ++number;
            const auto raw = bytes.subspan(at, directory_entry_size);
            // A never-used first byte ends the directory. The files gathered so far are returned,
            // and later sectors are not read.
            if (raw[entry::name] == entry::never_used) {
                return files;
            }
            if (raw[entry::name] == entry::deleted) {
                continue;
            }
            ThomsonFile file;
            file.name = trimmed(raw.subspan(entry::name, entry::name_size));
            file.extension = trimmed(raw.subspan(entry::extension, entry::extension_size));
            file.type = raw[entry::type];
            file.flag = raw[entry::flag];
            std::copy_n(raw.begin() + entry::date, file.date.size(), file.date.begin());
            auto data = read_chain(side, raw);
            if (!data) {
                return Error{"directory entry " + std::to_string(number) + " (" +
                             station_text(file.host_name()) + "): " + data.error().message};
            }
            file.data = std::move(data.value());
            files.push_back(std::move(file));
        }
    }
    return files;
}

Status check_fits(const Geometry& geometry, const std::vector<ThomsonFile>& files) {
    for (const ThomsonFile& file : files) {
        if (file.name.empty() || file.name.size() > entry::name_size ||
            file.extension.size() > entry::extension_size) {
            return Error{"name " + station_text(file.host_name()) +
                         " does not fit 8 characters, a full stop and 3 characters"};
        }
    }
    // 14 directory sectors give 14 × 8 = 112 entries in double density and 14 × 4 = 56 in single.
    if (files.size() > geometry.directory_entries()) {
        return Error{std::to_string(files.size()) + " files, the directory holds " +
                     std::to_string(geometry.directory_entries())};
    }
    int needed = 0;
    for (const ThomsonFile& file : files) {
        // Each file is rounded up on its own, because a block holds the bytes of only one file.
        needed += blocks_for(geometry, file.data.size());
    }
    // The directory track's two blocks are never given out. For example, 80 tracks give 160 − 2 =
    // 158 blocks.
    const int available = geometry.blocks() - blocks_per_track;
    if (needed > available) {
        return Error{"files need " + std::to_string(needed) + " blocks of " +
                     std::to_string(geometry.block_data_bytes()) + " bytes, the disk has " +
                     std::to_string(available)};
    }
    return Done{};
}

std::vector<std::uint8_t> build_side(const Geometry& geometry,
                                     const std::vector<ThomsonFile>& files) {
    // Every byte starts as format_filler, so sectors no file uses look freshly formatted.
    std::vector<std::uint8_t> side(geometry.side_size(), format_filler);
    const std::size_t sector_size = geometry.sector_size();
    auto sector_at = [&](int track, int number) {
        return std::span<std::uint8_t>(side).subspan(sector_offset(geometry, track, number),
                                                     sector_size);
    };
    // Disk name: spaces, then 0xFF; FAT: free blocks but the directory track's two.
    auto name = sector_at(directory_track, name_sector);
    std::fill(name.begin(), name.end(), 0xFF);
    std::fill_n(name.begin(), disk_name_size, ' ');
    auto fat_bytes = sector_at(directory_track, fat_sector);
    std::fill(fat_bytes.begin(), fat_bytes.end(), 0x00);
    for (int block = 0; block < geometry.blocks(); ++block) {
        fat_bytes[static_cast<std::size_t>(block) + 1] =
            is_system_block(block) ? fat::reserved_block : fat::free_block;
    }
    // Filling the entries with never_used makes the first unused entry end the directory when
    // read_files reads the side back.
    for (int number = first_directory_sector; number <= last_directory_sector; ++number) {
        auto bytes = sector_at(directory_track, number);
        std::fill(bytes.begin(), bytes.end(), entry::never_used);
    }

    const std::size_t per_sector = geometry.data_bytes_per_sector();
    int next_block = 0;
    std::size_t entry_index = 0;
    for (const ThomsonFile& file : files) {
        const std::size_t entries_per_sector = sector_size / directory_entry_size;
        // Maps the running index to a sector and an offset: in double density, entry 9 falls in
        // sector 3 + 1 = 4 at offset 32.
        auto raw =
            sector_at(directory_track,
                      first_directory_sector + static_cast<int>(entry_index / entries_per_sector))
                .subspan((entry_index % entries_per_sector) * directory_entry_size,
                         directory_entry_size);
        ++entry_index;
        // Zeroing first leaves the comment and other unused bytes at 0. The name and extension
        // fields are then space-padded.
        std::fill(raw.begin(), raw.end(), 0x00);
        std::fill_n(raw.begin() + entry::name, entry::name_size + entry::extension_size, ' ');
        std::copy(file.name.begin(), file.name.end(), raw.begin() + entry::name);
        std::copy(file.extension.begin(), file.extension.end(), raw.begin() + entry::extension);
        raw[entry::type] = file.type;
        raw[entry::flag] = file.flag;
        std::copy(file.date.begin(), file.date.end(), raw.begin() + entry::date);

        // Sectors the file fills, its last one holding 1..per_sector bytes (0 if empty).
        const std::size_t sectors =
            std::max<std::size_t>(1, (file.data.size() + per_sector - 1) / per_sector);
        // A 600-byte file in double density needs 3 sectors, and its last sector holds 600 − 2 ×
        // 255 = 90 bytes. An empty file gets 1 sector holding 0 bytes.
        const std::size_t last_bytes = file.data.size() - (sectors - 1) * per_sector;
        // Written big-endian, as read_chain reads it.
        raw[entry::last_sector_bytes] = static_cast<std::uint8_t>(last_bytes >> 8);
        raw[entry::last_sector_bytes + 1] = static_cast<std::uint8_t>(last_bytes);

        std::size_t written = 0;
        int previous = -1;
        for (std::size_t done = 0; done < sectors; done += sectors_per_block) {
            // next_block carries over from one file to the next, so blocks are handed out in
            // rising order and only the directory track's blocks are skipped.
            while (is_system_block(next_block)) {
                ++next_block;
            }
            const int block = next_block++;
            // The first block is recorded in the directory entry. Each later block is linked from
            // the previous block's FAT byte, which replaces the last-block mark written there on
            // the previous pass.
            if (previous < 0) {
                raw[entry::first_block] = static_cast<std::uint8_t>(block);
            } else {
                fat_bytes[static_cast<std::size_t>(previous) + 1] =
                    static_cast<std::uint8_t>(block);
            }
            // Each block holds up to 8 sectors. A 3-sector file puts all 3 in one block, and a
            // 10-sector file splits them 8 and then 2.
            const std::size_t in_block = std::min<std::size_t>(sectors_per_block, sectors - done);
            for (std::size_t s = 0; s < in_block; ++s) {
                auto target =
                    sector_at(block_track(block), block_first_sector(block) + static_cast<int>(s));
                // The count shrinks only on the file's final sector. For an empty file it is 0, so
                // nothing is copied.
                const std::size_t count = std::min(per_sector, file.data.size() - written);
                std::copy_n(file.data.begin() + static_cast<std::ptrdiff_t>(written), count,
                            target.begin());
                written += count;
            }
            // Every block is marked as a last block with its sector count. Only the final block
            // keeps the mark, because the next pass overwrites it with a link.
            fat_bytes[static_cast<std::size_t>(block) + 1] =
                static_cast<std::uint8_t>(fat::last_block_base + in_block);
            previous = block;
        }
    }
    return side;
}

const char* density_name(Density density) {
    return density == Density::single ? "single density" : "double density";
}

}  // namespace quorvel::image
