/*
 * Parses NR3.DAT into leading bytes, a count byte, fixed-size entries and trailing bytes, edits
 * the entry list, and writes the same layout back. Apart from the entries and the count's low
 * bits, bytes come back as they were read. load_application_file reads within a bound (an edit is
 * refused when the file is larger), parses, and then runs check_application_table on the raw bytes
 * and the parsed entries. The check needs the parsed entries, so it runs after parse.
 * store_application_file serialises and replaces the file atomically.
 */
#include "application_file.hpp"

#include <algorithm>
#include <system_error>

#include "disk_file.hpp"
#include "host/host_path.hpp"
#include "tool_error.hpp"

namespace quorvel::tools {

ApplicationFile ApplicationFile::parse(std::span<const std::uint8_t> bytes,
                                       const std::string& what) {
    // The count byte sits at count_offset, so at least count_offset + 1 bytes are needed; a file
    // of exactly count_offset bytes is refused.
    if (bytes.size() <= nr3::count_offset) {
        throw failure(what + ": corrupt application table (" + std::to_string(bytes.size()) +
                      " bytes, no entry count)");
    }
    ApplicationFile file;
    std::copy_n(bytes.begin(), nr3::count_offset, file.leading.begin());
    const std::uint8_t count_byte = bytes[nr3::count_offset];
    // Only the bits under count_mask count entries; the other bits are kept so that serialise can
    // put them back.
    file.count_high_bits = count_byte & static_cast<std::uint8_t>(~nr3::count_mask);
    const std::size_t count = count_byte & nr3::count_mask;
    // For example, a count of 3 needs entries_offset + 3 * entry_size bytes; fewer bytes are
    // refused, and any extra bytes become trailing.
    const std::size_t end = nr3::entries_offset + count * nr3::entry_size;
    if (bytes.size() < end) {
        // The message reports how many whole entries the file does hold, by dividing the bytes
        // after entries_offset by entry_size.
        throw failure(what + ": corrupt application table (" + std::to_string(count) +
                      " entries declared, the file ends after " +
                      std::to_string((bytes.size() - nr3::entries_offset) / nr3::entry_size) + ")");
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto entry =
            bytes.begin() + static_cast<std::ptrdiff_t>(nr3::entries_offset + i * nr3::entry_size);
        ApplicationRecord record;
        std::copy_n(entry, nr3::signature_size, record.signature.begin());
        std::copy_n(entry + nr3::signature_size, nr3::descriptor_size,
                    record.boot_descriptor.begin());
        file.entries.push_back(record);
    }
    // Bytes after the declared entries are kept verbatim and appended again by serialise.
    file.trailing.assign(bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end());
    return file;
}

Bytes ApplicationFile::serialise() const {
    Bytes bytes(leading.begin(), leading.end());
    // The live entry count is ORed back over the preserved high bits; add refuses growth past
    // max_entries.
    bytes.push_back(static_cast<std::uint8_t>(count_high_bits | entries.size()));
    for (const ApplicationRecord& record : entries) {
        bytes.insert(bytes.end(), record.signature.begin(), record.signature.end());
        bytes.insert(bytes.end(), record.boot_descriptor.begin(), record.boot_descriptor.end());
    }
    bytes.insert(bytes.end(), trailing.begin(), trailing.end());
    return bytes;
}

void ApplicationFile::add(const Signature& signature, const DiskName& boot_file) {
    if (entries.size() >= nr3::max_entries) {
        throw failure("the application table is full (63 entries, the most its count can hold)");
    }
    // The server would match an earlier entry with the same signature first, so a duplicate is
    // refused, and its earlier index is named.
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const ApplicationRecord& e) {
        return e.signature == signature;
    });
    if (same != entries.end()) {
        throw failure("signature '" + signature_text(signature) + "' is already entry " +
                      std::to_string(same - entries.begin()) +
                      "; a second entry with it would never be booted");
    }
    // The boot file is stored as its descriptor bytes.
    entries.push_back({signature, boot_file.descriptor()});
}

void ApplicationFile::remove(std::size_t index) {
    if (index >= entries.size()) {
        throw failure("no entry " + std::to_string(index) + " (the table holds " +
                      std::to_string(entries.size()) + ")");
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void check_application_table(std::span<const std::uint8_t> bytes, const ApplicationFile& file,
                             const std::string& what) {
    // The raw bytes are tested for the disk-file magic before the entries, since a disk file could
    // otherwise pass as a table.
    if (has_disk_file_magic(bytes)) {
        throw failure(what + ": an emulated disk file (*NRUSTL*), not an application table");
    }
    for (std::size_t i = 0; i < file.entries.size(); ++i) {
        const auto& descriptor = file.entries[i].boot_descriptor;
        // Byte 0 must be 1 or 2, and every later byte must be zero or printable ASCII; a
        // descriptor starting with 3, or holding a control byte, is refused.
        const bool printable_name = std::all_of(
            descriptor.begin() + 1, descriptor.end(),
            [](std::uint8_t byte) { return byte == 0 || (byte >= 0x20 && byte < 0x7F); });
        if ((descriptor[0] != 1 && descriptor[0] != 2) || !printable_name) {
            throw failure(what + ": not an application table (entry " + std::to_string(i) +
                          " names no boot file A:NAME.EXT or B:NAME.EXT)");
        }
    }
}

ApplicationFile load_application_file(const std::filesystem::path& path, bool create_if_missing,
                                      bool for_edit) {
    std::error_code error;
    // With create_if_missing, a path that does not exist yields an empty table without any read.
    if (create_if_missing && !std::filesystem::exists(path, error)) {
        return ApplicationFile{};
    }
    // An edit writes back only what was read, so the whole file must fit the bound; a listing
    // takes the first bytes and ignores the rest.
    const Bytes bytes =
        for_edit ? read_file_within(path, max_application_file_size,
                                    "the most the tools read of an application table; not edited")
                 : read_file_start(path, max_application_file_size).bytes;
    ApplicationFile file = ApplicationFile::parse(bytes, path_text(path));
    check_application_table(bytes, file, path_text(path));
    return file;
}

void store_application_file(const std::filesystem::path& path, const ApplicationFile& file) {
    write_file_atomically(path, file.serialise());
}

}  // namespace quorvel::tools
