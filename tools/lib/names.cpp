#include "names.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "protocol/request_layout.hpp"
#include "text/station_charset.hpp"
#include "text/station_text.hpp"
#include "tool_error.hpp"

namespace quorvel::tools {

namespace {

constexpr std::string_view hex_prefix = "hex:";
constexpr char hex_digits[] = "0123456789abcdef";

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f') {
        return lower - 'a' + 10;
    }
    return -1;
}

bool is_printable(std::uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F;
}

constexpr const char* disk_name_form = "a disk file is named A:NAME.EXT or B:NAME.EXT";

ToolError disk_name_error(std::string_view whole, const std::string& problem) {
    return bad_usage("'" + std::string(whole) + "': " + problem + "; " + disk_name_form +
                     " (1 to 8 characters, a full stop, 0 to 3)");
}

char upper_case(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// One station byte of a typed name, and whether it came as \xHH (the form the tools print a
// control byte or an undefined byte in), which is taken as it is.
struct TypedByte {
    char byte = 0;
    bool escaped = false;
};

// The \xHH at text[at], or -1.
int escaped_byte_at(std::string_view text, std::size_t at) {
    if (at + 4 > text.size() || text[at] != '\\' || text[at + 1] != 'x') {
        return -1;
    }
    const int high = hex_value(text[at + 2]);
    const int low = hex_value(text[at + 3]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Whether text holds a path separator, a \xHH not counted.
bool holds_separator(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '/') {
            return true;
        }
        if (text[at] == '\\') {
            if (escaped_byte_at(text, at) < 0) {
                return true;
            }
            at += 3;
        }
    }
    return false;
}

// "U+03A9" for a character.
std::string code_point_text(char32_t character) {
    std::string digits;
    for (char32_t rest = character; rest != 0 || digits.size() < 4; rest >>= 4) {
        digits.insert(digits.begin(), "0123456789ABCDEF"[rest & 0xF]);
    }
    return "U+" + digits;
}

// A typed text (UTF-8, as every tool's arguments are) as the station bytes it stands for: each
// character through the station's one character set, \xHH as that byte. A character the set
// cannot write, or a byte that is no UTF-8, is refused with a bad-usage error that names it.
std::vector<TypedByte> typed_station_bytes(std::string_view text, std::string_view whole,
                                           const std::string& form) {
    std::vector<TypedByte> bytes;
    for (std::size_t at = 0; at < text.size();) {
        const int escaped = escaped_byte_at(text, at);
        if (escaped >= 0) {
            bytes.push_back({static_cast<char>(escaped), true});
            at += 4;
            continue;
        }
        const StationCharacter character = station_character_at(text, at);
        if (character.length == 0) {
            std::string problem;
            if (character.utf8) {
                const std::size_t length = utf8_sequence_at(text, at).length;
                problem = "'" + std::string(text.substr(at, length)) + "' (" +
                          code_point_text(character.character) +
                          ") has no station form (a station writes Windows-1252)";
            } else {
                const auto byte = static_cast<unsigned char>(text[at]);
                problem = std::string("the byte \\x") + hex_digits[byte >> 4] +
                          hex_digits[byte & 0xF] + " is no UTF-8 text";
            }
            throw bad_usage("'" + std::string(whole) + "': " + problem + "; " + form);
        }
        bytes.push_back({static_cast<char>(character.byte), false});
        at += character.length;
    }
    return bytes;
}

const std::string disk_name_form_text =
    std::string(disk_name_form) + " (1 to 8 characters, a full stop, 0 to 3)";

// One part of a disk name: 1..width station bytes (0.. for an extension), none of them special,
// typed letters in upper case as a station sends them.
template <std::size_t width>
std::array<char, width> name_part(std::string_view part, std::string_view whole, bool may_be_empty,
                                  const char* what) {
    const std::vector<TypedByte> bytes = typed_station_bytes(part, whole, disk_name_form_text);
    if (bytes.empty() && !may_be_empty) {
        throw disk_name_error(whole, std::string("the ") + what + " is empty");
    }
    if (bytes.size() > width) {
        throw disk_name_error(whole, std::string("the ") + what + " '" + std::string(part) +
                                         "' has more than " + std::to_string(width) +
                                         " characters");
    }
    std::array<char, width> padded;
    padded.fill(' ');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i].byte);
        // A control byte is taken only as \xHH, the form the tools print it in; a space or a
        // zero byte would end the name at the server.
        const bool control = c < 0x20 || c == 0x7F;
        if (c == 0 || c == ' ' || (control && !bytes[i].escaped) || c == '.' || c == '/' ||
            c == '\\' || c == ':' || c == '*' || c == '?') {
            throw disk_name_error(whole, std::string("the ") + what + " '" + std::string(part) +
                                             "' holds a character a disk name cannot hold");
        }
        padded[i] = bytes[i].escaped ? bytes[i].byte : upper_case(bytes[i].byte);
    }
    return padded;
}

// A filter part of width positions from a pattern part with * and ?.
template <std::size_t width>
void filter_part(std::string_view part, std::string_view whole, char* out) {
    const std::string form = "expected NAME.EXT with * and ?";
    std::size_t at = 0;
    for (const TypedByte& typed : typed_station_bytes(part, whole, form)) {
        if (typed.byte == '*' && !typed.escaped) {
            while (at < width) {
                out[at++] = '?';
            }
            continue;
        }
        if (at == width) {
            throw bad_usage("filter '" + std::string(whole) +
                            "' is longer than 8 + 3 characters; " + form);
        }
        out[at++] = typed.escaped ? typed.byte : upper_case(typed.byte);
    }
    while (at < width) {
        out[at++] = ' ';
    }
}

}  // namespace

Signature parse_signature(std::string_view text) {
    Signature signature;
    if (text.substr(0, hex_prefix.size()) == hex_prefix) {
        const std::string_view digits = text.substr(hex_prefix.size());
        if (digits.size() != 2 * signature.size()) {
            throw bad_usage("a hex signature has 64 hex digits after 'hex:'");
        }
        for (std::size_t i = 0; i < signature.size(); ++i) {
            const int high = hex_value(digits[2 * i]);
            const int low = hex_value(digits[2 * i + 1]);
            if (high < 0 || low < 0) {
                throw bad_usage("'" + std::string(text) +
                                "' holds a character that is no hex digit");
            }
            signature[i] = static_cast<std::uint8_t>(high * 16 + low);
        }
        return signature;
    }
    if (text.size() > signature.size()) {
        throw bad_usage("a signature has at most 32 characters (or use hex:)");
    }
    signature.fill(' ');
    std::copy(text.begin(), text.end(), signature.begin());
    return signature;
}

std::string signature_text(std::span<const std::uint8_t> signature) {
    if (std::all_of(signature.begin(), signature.end(), is_printable)) {
        std::string text(signature.begin(), signature.end());
        text.erase(text.find_last_not_of(' ') + 1);
        // A signature of spaces only is shown in hex, so that it stays visible.
        if (!text.empty()) {
            return text;
        }
    }
    std::string text(hex_prefix);
    for (const std::uint8_t byte : signature) {
        text.push_back(hex_digits[byte >> 4]);
        text.push_back(hex_digits[byte & 0x0F]);
    }
    return text;
}

std::array<std::uint8_t, nr3::descriptor_size> DiskName::descriptor() const {
    std::array<std::uint8_t, nr3::descriptor_size> bytes{};
    bytes[0] = unit;
    std::copy(name.begin(), name.end(), bytes.begin() + 1);
    std::copy(extension.begin(), extension.end(), bytes.begin() + 1 + 8);
    return bytes;
}

std::string DiskName::text() const {
    return descriptor_text(descriptor());
}

std::uint8_t parse_unit(std::string_view text) {
    if (text.size() == 2 && text[1] == ':') {
        if (text[0] == 'A' || text[0] == 'a') {
            return 1;
        }
        if (text[0] == 'B' || text[0] == 'b') {
            return 2;
        }
    }
    throw bad_usage("'" + std::string(text) + "': the unit is A: or B:");
}

DiskName parse_disk_name(std::string_view text) {
    const bool has_unit = text.size() >= 2 && text[1] == ':';
    if (holds_separator(text)) {
        throw disk_name_error(text, "a host path, not the name of a disk file");
    }
    if (!has_unit) {
        throw disk_name_error(text, "no unit");
    }
    DiskName disk_name;
    const char letter = upper_case(text[0]);
    if (letter != 'A' && letter != 'B') {
        throw disk_name_error(text, "the unit is A: or B:");
    }
    disk_name.unit = letter == 'A' ? 1 : 2;
    const std::string_view file = text.substr(2);
    const std::size_t dot = file.find('.');
    if (dot != std::string_view::npos && file.find('.', dot + 1) != std::string_view::npos) {
        throw disk_name_error(text, "more than one full stop");
    }
    const std::string_view name = file.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : file.substr(dot + 1);
    disk_name.name = name_part<8>(name, text, false, "name");
    disk_name.extension = name_part<3>(extension, text, true, "extension");
    return disk_name;
}

std::string descriptor_text(std::span<const std::uint8_t> descriptor) {
    std::array<std::uint8_t, descriptor::size> field{};
    std::copy_n(descriptor.begin(), std::min(descriptor.size(), field.size()), field.begin());
    // A name or extension ends at its first space or zero byte.
    const auto cut = [&](std::uint32_t offset, std::size_t size) {
        const auto begin = field.begin() + static_cast<std::ptrdiff_t>(offset - descriptor::unit);
        const auto end = std::find_if(begin, begin + static_cast<std::ptrdiff_t>(size),
                                      [](std::uint8_t byte) { return byte == ' ' || byte == 0; });
        return std::string(begin, end);
    };
    const std::uint8_t unit = field[0];
    std::string text = unit == system_unit ? "A:"
                       : unit == work_unit ? "B:"
                                           : "?" + std::to_string(unit) + ":";
    text += station_text(cut(descriptor::name, descriptor::name_size));
    const std::string extension = cut(descriptor::extension, descriptor::extension_size);
    if (!extension.empty()) {
        text += "." + station_text(extension);
    }
    return text;
}

std::array<char, 11> catalogue_filter(std::string_view pattern) {
    std::array<char, 11> filter;
    if (pattern.empty()) {
        filter.fill('?');
        return filter;
    }
    const std::size_t dot = pattern.find('.');
    filter_part<8>(pattern.substr(0, dot), pattern, filter.data());
    if (dot == std::string_view::npos) {
        std::fill(filter.begin() + 8, filter.end(), '?');
    } else {
        // What follows the first full stop, further full stops included ("A.B.C" lists as
        // name A, extension B.C).
        filter_part<3>(pattern.substr(dot + 1), pattern, filter.data() + 8);
    }
    return filter;
}

}  // namespace quorvel::tools
