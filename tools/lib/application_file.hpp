// NR3.DAT as the tools edit it: the network's applications, each a signature and the boot file
// that a station with that signature receives.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "byte_files.hpp"
#include "names.hpp"
#include "protocol/nr3_layout.hpp"

namespace quorvel::tools {

struct ApplicationRecord {
    Signature signature{};
    std::array<std::uint8_t, nr3::descriptor_size> boot_descriptor{};
};

// The parsed file. Bytes the server does not read (the 27 leading bytes, bits 6..7 of the count
// byte, anything after the last entry) are kept as they were.
struct ApplicationFile {
    std::array<std::uint8_t, nr3::count_offset> leading{};
    std::uint8_t count_high_bits = 0;
    std::vector<ApplicationRecord> entries;
    Bytes trailing;

    // Refuses, naming `what`, a file shorter than its count byte or its declared entries.
    static ApplicationFile parse(std::span<const std::uint8_t> bytes, const std::string& what);
    Bytes serialise() const;

    // Appends an entry; refuses a 64th entry and a signature that an earlier entry already
    // has (the server would never reach it).
    void add(const Signature& signature, const DiskName& boot_file);
    // Removes entry index; refuses an index that is not there.
    void remove(std::size_t index);
};

// Reads path, applies edit, and replaces the file atomically; a missing file starts empty
// when create_if_missing. On any refusal the file is left unchanged.
template <typename Edit>
void edit_application_file(const std::filesystem::path& path, bool create_if_missing, Edit edit);

// Refuses, naming `what`, bytes that are no application table: an emulated disk file, or an
// entry whose boot descriptor names no unit A: or B: or holds unprintable characters.
void check_application_table(std::span<const std::uint8_t> bytes, const ApplicationFile& file,
                             const std::string& what);

// The most of NR3.DAT the tools read: the table (at most 2,800 bytes) and room for bytes after
// it, which an edit keeps.
inline constexpr std::size_t max_application_file_size = std::size_t{64} << 10;

// Reads and checks an application table (a missing file starts empty when create_if_missing).
// At most max_application_file_size bytes are read: a longer file is listed from them, and
// refused, naming the file and the limit, when it is to be edited (for_edit), as an edit would
// lose what lies past them.
ApplicationFile load_application_file(const std::filesystem::path& path, bool create_if_missing,
                                      bool for_edit = false);
void store_application_file(const std::filesystem::path& path, const ApplicationFile& file);

template <typename Edit>
void edit_application_file(const std::filesystem::path& path, bool create_if_missing, Edit edit) {
    ApplicationFile file = load_application_file(path, create_if_missing, true);
    edit(file);
    store_application_file(path, file);
}

}  // namespace quorvel::tools
