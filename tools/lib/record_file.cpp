/*
 * Builds and reads record files: disk files of type record_file_type whose image is counted in
 * 512-byte blocks from the start of the header. The image holds a directory of (number, first
 * block) entries, a chain table with one 16-bit entry per block, and data blocks from
 * first_data_block on. A chain entry either names the record's next block or, with last_block_flag
 * set, holds the byte count of its last block. build_record_file lays records out on
 * empty_record_file through set_record_entry and set_chain_entry. list_records and read_record cut
 * the image with record_image and follow each chain with walk_chain.
 */
#include "record_file.hpp"

#include <algorithm>
#include <set>

#include "disk_file.hpp"
#include "protocol/byte_order.hpp"
#include "tool_error.hpp"

namespace quorvel::tools {

namespace {

using namespace record_layout;

// Blocks below first_data_block are never handed to records, so only the rest count as room for
// data.
constexpr std::uint32_t data_blocks = max_blocks - first_data_block;

// Rounds up and never returns 0, so an empty record still takes one block: 0 → 1, 512 → 1, 891 →
// 2.
std::uint32_t blocks_for(std::size_t size) {
    return std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>((size + block_size - 1) / block_size));
}

struct Chain {
    Bytes data;
    std::uint32_t blocks = 0;
};

// Walks the chain from first_block inside the file image; throws a failure ToolError on a fault.
Chain walk_chain(std::span<const std::uint8_t> image, std::uint16_t first_block,
                 const std::string& what) {
    Chain chain;
    // Each block is recorded as it is visited, so a chain that comes back to a block fails instead
    // of looping forever.
    std::set<std::uint32_t> visited;
    std::uint32_t block = first_block;
    for (;;) {
        if (block >= max_blocks) {
            throw failure(what + ": chain leads to block " + std::to_string(block) +
                          ", beyond the 512 blocks of a record file");
        }
        if (!visited.insert(block).second) {
            throw failure(what + ": looping chain (block " + std::to_string(block) +
                          " comes twice)");
        }
        const std::uint32_t entry_at = chain_offset + 2 * block;
        if (entry_at + 2 > image.size()) {
            throw failure(what + ": the chain table ends before the entry of block " +
                          std::to_string(block));
        }
        const std::uint16_t entry = read_le16(image, entry_at);
        const bool last = entry & last_block_flag;
        // Every block but the last is full. The last block's size comes from the low bits of its
        // entry, e.g. last_block_flag | 379 gives 379 bytes.
        const std::uint32_t size = last ? (entry & last_block_size_mask) : block_size;
        if (size > block_size) {
            throw failure(what + ": block " + std::to_string(block) + " claims " +
                          std::to_string(size) + " bytes");
        }
        // Block numbers count from the start of the file, header included, so block b starts at
        // byte b × block_size.
        const std::size_t start = std::size_t{block} * block_size;
        if (start + size > image.size()) {
            throw failure(what + ": block " + std::to_string(block) +
                          " lies past the end of the file");
        }
        chain.data.insert(chain.data.end(), image.begin() + static_cast<std::ptrdiff_t>(start),
                          image.begin() + static_cast<std::ptrdiff_t>(start + size));
        ++chain.blocks;
        if (last) {
            return chain;
        }
        // Without the flag, the whole entry is the next block's number.
        block = entry;
    }
}

// The part of the file the server reads: up to the end position, at most 262,144 bytes.
std::span<const std::uint8_t> record_image(std::span<const std::uint8_t> file,
                                           const std::string& what) {
    const HeaderFields fields = read_header(file, what);
    if (fields.type != record_file_type) {
        throw failure(what + ": type " + std::to_string(fields.type) +
                      ", not a record file (type 5)");
    }
    // Bytes past the end position or past max_file_size are not read. The image must still reach
    // chain_offset; walk_chain checks the chain entries one at a time.
    const std::size_t size =
        std::min<std::size_t>({fields.end_position, max_file_size, file.size()});
    if (size < chain_offset) {
        throw failure(what + ": truncated record directory (" + std::to_string(size) + " bytes)");
    }
    return file.first(size);
}

}  // namespace

Bytes empty_record_file(std::uint32_t blocks, std::uint8_t mode) {
    Bytes file = wrap_disk_file({}, record_file_type, mode);
    file.resize(std::size_t{blocks} * block_size, 0);
    write_le24(file, header::end_position, static_cast<std::uint32_t>(file.size()));
    // The 0xFF fill makes every directory entry read 65535 as both number and first block, the
    // unused mark. The chain table stays zero.
    std::fill(file.begin() + directory_offset, file.begin() + chain_offset, 0xFF);
    return file;
}

void set_record_entry(Bytes& file, std::uint32_t index, std::uint16_t number,
                      std::uint16_t first_block) {
    const std::uint32_t at = directory_offset + index * directory_entry_size;
    write_le16(file, at, number);
    write_le16(file, at + 2, first_block);
}

void set_chain_entry(Bytes& file, std::uint32_t block, std::uint16_t entry) {
    write_le16(file, chain_offset + 2 * block, entry);
}

Bytes build_record_file(const std::vector<RecordInput>& records, std::uint8_t mode) {
    if (records.size() > directory_entries) {
        throw failure("a record file holds at most 224 records (" + std::to_string(records.size()) +
                      " given)");
    }
    std::set<std::uint16_t> numbers;
    std::uint32_t needed = 0;
    for (const RecordInput& record : records) {
        // 65535 is the value the 0xFF fill gives a free entry, so a record may not use it.
        if (record.number == unused) {
            throw failure("record number 65535 marks a free directory entry; use 0..65534");
        }
        if (!numbers.insert(record.number).second) {
            throw failure("record number " + std::to_string(record.number) + " given twice");
        }
        needed += blocks_for(record.data.size());
    }
    if (needed > data_blocks) {
        throw failure("the records do not fit: they need " + std::to_string(needed) +
                      " blocks of 512 bytes, a record file has room for " +
                      std::to_string(data_blocks) + " (262,144 bytes in all)");
    }

    // Records go into consecutive blocks in input order, with record i in directory entry i.
    Bytes file = empty_record_file(first_data_block + needed, mode);
    std::uint32_t block = first_data_block;
    std::size_t end = std::size_t{first_data_block} * block_size;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const RecordInput& record = records[i];
        set_record_entry(file, static_cast<std::uint32_t>(i), record.number,
                         static_cast<std::uint16_t>(block));
        const std::uint32_t count = blocks_for(record.data.size());
        for (std::uint32_t k = 0; k < count; ++k, ++block) {
            const std::size_t from = std::size_t{k} * block_size;
            // Example: 891 bytes in two blocks give 512 and then 379 bytes. The first block's
            // entry names block + 1, and the second's is last_block_flag | 379. An empty record
            // gives one block whose entry is last_block_flag | 0.
            const std::size_t size = std::min<std::size_t>(
                block_size, record.data.size() - std::min(from, record.data.size()));
            std::copy_n(
                record.data.begin() + static_cast<std::ptrdiff_t>(from), size,
                file.begin() + static_cast<std::ptrdiff_t>(std::size_t{block} * block_size));
            const bool last = k + 1 == count;
            set_chain_entry(
                file, block,
                static_cast<std::uint16_t>(
                    last ? (last_block_flag | static_cast<std::uint32_t>(size)) : block + 1));
            end = std::size_t{block} * block_size + size;
        }
    }
    // The data ends with the last record's bytes, never inside the chain table.
    file.resize(std::max<std::size_t>(end, chain_offset + 2 * max_blocks));
    // The end position is rewritten to the cut size, replacing the whole-block size that
    // empty_record_file set.
    write_le24(file, header::end_position, static_cast<std::uint32_t>(file.size()));
    return file;
}

std::vector<RecordSummary> list_records(std::span<const std::uint8_t> file,
                                        const std::string& what) {
    const auto image = record_image(file, what);
    std::vector<RecordSummary> summaries;
    for (std::uint32_t i = 0; i < directory_entries; ++i) {
        const std::uint32_t at = directory_offset + i * directory_entry_size;
        RecordSummary summary;
        summary.entry = i;
        summary.number = read_le16(image, at);
        summary.first_block = read_le16(image, at + 2);
        // First block 0 would be the header's own block and 65535 is the free mark, so neither is
        // listed.
        if (summary.first_block == 0 || summary.first_block == unused) {
            continue;
        }
        // A broken chain is recorded in that record's problem instead of ending the listing.
        // Faults in the file as a whole still throw from record_image.
        try {
            const Chain chain = walk_chain(image, summary.first_block, what);
            summary.blocks = chain.blocks;
            summary.bytes = static_cast<std::uint32_t>(chain.data.size());
        } catch (const ToolError& error) {
            summary.problem = error.what();
        }
        summaries.push_back(summary);
    }
    return summaries;
}

Bytes read_record(std::span<const std::uint8_t> file, std::uint16_t number,
                  const std::string& what) {
    const auto image = record_image(file, what);
    for (std::uint32_t i = 0; i < directory_entries; ++i) {
        const std::uint32_t at = directory_offset + i * directory_entry_size;
        // The first directory entry with the number wins; a later entry with the same number is
        // never read.
        if (read_le16(image, at) == number) {
            return walk_chain(image, read_le16(image, at + 2), what).data;
        }
    }
    throw failure(what + ": no record " + std::to_string(number));
}

}  // namespace quorvel::tools
