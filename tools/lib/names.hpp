// The texts by which the tools name things of the network: application signatures, files of
// the emulated disks (A:NAME.EXT) and catalogue filters.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "protocol/nr3_layout.hpp"

namespace quorvel::tools {

using Signature = std::array<std::uint8_t, nr3::signature_size>;

// "TEXT" (at most 32 characters, padded with spaces) or "hex:" and 64 hex digits.
// Throws a bad-usage ToolError otherwise.
Signature parse_signature(std::string_view text);
// The signature as text when every byte is printable ASCII (trailing spaces dropped), else in
// the "hex:" form that parse_signature reads back.
std::string signature_text(std::span<const std::uint8_t> signature);

// A file of an emulated disk as a FileDescriptorField holds it: unit 1 (A:) or 2 (B:), the name
// and extension padded with spaces.
struct DiskName {
    std::uint8_t unit = 1;
    std::array<char, 8> name{};
    std::array<char, 3> extension{};

    // The 12 bytes of a FileDescriptorField: unit, name, extension.
    std::array<std::uint8_t, nr3::descriptor_size> descriptor() const;
    // "A:NAME.EXT" (no full stop when the extension is empty).
    std::string text() const;
};

// "A:NAME.EXT" or "B:NAME" (unit letter in either case), letters a to z turned into upper case
// as a station sends them. The text is UTF-8: each character becomes its station byte through
// the station's one character set (Windows-1252: "É" is 0xC9, "€" 0x80), and \xHH is the byte
// HH as the tools print control and undefined bytes, so every name a tool prints reads back. The
// name has 1 to 8 station bytes, the extension 0 to 3; spaces, full stops inside a part, path
// separators, control characters typed as such and characters without a station byte are
// refused with a bad-usage ToolError that names the text, the character and the form expected.
DiskName parse_disk_name(std::string_view text);
// The unit of "A:" or "B:" alone (either case): 1 or 2.
std::uint8_t parse_unit(std::string_view text);
// A FileDescriptorField shown as A:NAME.EXT, name and extension cut at their first space or
// zero byte as the server cuts them and shown as the EventLog shows them (station_text: control
// bytes as \xHH, bytes from 0x80 as Windows-1252 characters); a unit other than 1 or 2 shows as
// "?<value>:".
std::string descriptor_text(std::span<const std::uint8_t> descriptor);

// The 11-character catalogue filter (8 name positions, 3 extension positions, "?" matching any
// character) for NAME.EXT with the wildcards * and ?: "*" fills the rest of its part with "?".
// Without a full stop the extension matches anything ("DEMO*" = "DEMO*.*"); "NAME." asks for
// an empty extension. An empty text matches everything. Letters are turned into upper case, as a
// station sends them. Characters become station bytes as in parse_disk_name.
std::array<char, 11> catalogue_filter(std::string_view pattern);

}  // namespace quorvel::tools
