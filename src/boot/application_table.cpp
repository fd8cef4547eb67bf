/*
 * Fills the ApplicationTable from an open NR3.DAT: a masked count byte, then that many fixed-size
 * entries, each split into a signature and a boot descriptor that gets a zero byte appended.
 * boot_descriptor_string then hands out the descriptor up to that zero, as the boot handlers write
 * it into the mailbox.
 */
#include "boot/application_table.hpp"

#include <algorithm>
#include <vector>

namespace quorvel {

std::span<const std::uint8_t> ApplicationEntry::boot_descriptor_string() const {
    const auto zero = std::find(boot_descriptor.begin(), boot_descriptor.end(), 0);
    // The + 1 keeps the zero byte itself: a zero at index 5 gives a span of 6 bytes.
    return {boot_descriptor.data(), static_cast<std::size_t>(zero - boot_descriptor.begin()) + 1};
}

void ApplicationTable::load(const HostFile& nr3_dat) {
    // Starting from past_end_byte means an NR3.DAT too short to hold the count byte takes its
    // count from that value, masked.
    std::uint8_t count_byte = past_end_byte;
    nr3_dat.read_at_padded(nr3::count_offset, std::span(&count_byte, 1));
    count = count_byte & nr3::count_mask;

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * nr3::entry_size);
    nr3_dat.read_at_padded(nr3::entries_offset, bytes);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const auto entry = bytes.begin() + static_cast<std::ptrdiff_t>(i * nr3::entry_size);
        auto& target = entries[i];
        std::copy_n(entry, nr3::signature_size, target.signature.begin());
        std::copy_n(entry + nr3::signature_size, nr3::descriptor_size,
                    target.boot_descriptor.begin());
        // This zero means a loaded entry's search stops at the last byte at the latest.
        target.boot_descriptor[nr3::descriptor_size] = 0;
    }
}

}  // namespace quorvel
