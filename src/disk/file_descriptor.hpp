// The FileDescriptorField of a request (bytes 11..22: unit, 8-character name, 3-character
// extension) turned into a host path inside a unit directory and a descriptor line for the log.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "exchange/server_config.hpp"
#include "exchange/station_mailbox.hpp"
#include "protocol/request_layout.hpp"

namespace quorvel {

// The unit table: 1 is A: (the system directory), 2 is B: (the work directory), any other value
// is the invalid unit '?' with no directory. A refused unit directory gives its letter with no
// directory.
struct UnitDirectory {
    char letter = '?';
    const std::string* directory = nullptr;
};
UnitDirectory unit_directory(std::uint8_t unit, const ServerConfig& config);

struct FileDescriptor {
    char unit_letter = '?';  // 'A', 'B', or '?' for any other unit byte
    std::string directory;   // the unit directory, empty for an invalid unit
    std::string name;        // up to the first space or zero byte, bytes as they came
    std::string extension;
    std::string descriptor_line;  // "unite A, nom MENU.BAS", the name shown as station text

    bool valid_unit() const { return unit_letter != '?'; }
};

// The 12 bytes of a FileDescriptorField: unit, name, extension.
using DescriptorField = std::array<std::uint8_t, descriptor::size>;

// Bytes 11..22 of the mailbox.
DescriptorField read_descriptor_field(StationMailbox& mailbox);

// A name or extension up to its first space or zero byte, bytes as they came: "AB CD" is "AB".
std::string cut_descriptor_text(std::span<const std::uint8_t> bytes);

// Never fails: an invalid unit yields the '?' mark.
FileDescriptor decode_file_descriptor(std::span<const std::uint8_t, descriptor::size> field,
                                      const ServerConfig& config);

// The host file a descriptor names, for opening an existing file. The names stations send
// count on a host that ignores letter case and drops a trailing full stop: the exact name is
// tried first, then the entry equal to it ignoring case; with an empty extension "DATA" is
// looked for before "DATA.". nullopt when the name holds a path separator, would resolve to
// the unit directory itself or to its parent, or no such entry exists. Whether a link found
// there may be followed is decided when the file is opened (open_disk_file.hpp), at the open.
std::optional<std::string> find_existing_file(const FileDescriptor& file);

// The host path crefi creates or empties: an existing file that find_existing_file finds,
// else the name as the station wrote it (without the full stop when the extension is empty).
// nullopt for an invalid unit or a name that would leave the unit directory.
std::optional<std::string> path_for_creation(const FileDescriptor& file);

}  // namespace quorvel
