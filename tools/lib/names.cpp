#include "names.hpp"

#include <algorithm>
#include <cctype>

#include "disk/file_descriptor.hpp"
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

// One part of a disk name: 1..width characters (0.. for an extension), none of them special.
template <std::size_t width>
std::array<char, width> name_part(std::string_view part, std::string_view whole, bool may_be_empty,
                                  const char* what) {
    if (part.empty() && !may_be_empty) {
        throw bad_usage("'" + std::string(whole) + "': the " + what + " is empty");
    }
    if (part.size() > width) {
        throw bad_usage("'" + std::string(whole) + "': the " + what + " has more than " +
                        std::to_string(width) + " characters");
    }
    std::array<char, width> padded;
    padded.fill(' ');
    for (std::size_t i = 0; i < part.size(); ++i) {
        const auto c = static_cast<unsigned char>(part[i]);
        if (c <= 0x20 || c == 0x7F || c == '.' || c == '/' || c == '\\' || c == ':' || c == '*' ||
            c == '?') {
            throw bad_usage("'" + std::string(whole) + "': the " + what +
                            " holds a character a disk name cannot hold");
        }
        padded[i] = static_cast<char>(c);
    }
    return padded;
}

// A filter part of width positions from a pattern part with * and ?.
template <std::size_t width>
void filter_part(std::string_view part, std::string_view whole, char* out) {
    std::size_t at = 0;
    for (const char c : part) {
        if (c == '*') {
            while (at < width) {
                out[at++] = '?';
            }
            continue;
        }
        if (at == width) {
            throw bad_usage("filter '" + std::string(whole) + "' is longer than 8 + 3 characters");
        }
        out[at++] = c;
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
    if (text.size() < 2) {
        throw bad_usage("'" + std::string(text) +
                        "': a disk file is named A:NAME.EXT or B:NAME.EXT");
    }
    DiskName disk_name;
    disk_name.unit = parse_unit(text.substr(0, 2));
    const std::string_view file = text.substr(2);
    const std::size_t dot = file.find('.');
    const std::string_view name = file.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : file.substr(dot + 1);
    disk_name.name = name_part<8>(name, text, false, "name");
    disk_name.extension = name_part<3>(extension, text, true, "extension");
    return disk_name;
}

std::string descriptor_text(std::span<const std::uint8_t> descriptor) {
    DescriptorField field{};
    std::copy_n(descriptor.begin(), std::min(descriptor.size(), field.size()), field.begin());
    const FileDescriptor file = decode_file_descriptor(field, ServerConfig{});
    std::string text = file.valid_unit() ? std::string(1, file.unit_letter) + ":"
                                         : "?" + std::to_string(field[0]) + ":";
    text += file.name;
    if (!file.extension.empty()) {
        text += "." + file.extension;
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
