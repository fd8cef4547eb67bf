#include "names.hpp"

#include <algorithm>
#include <cctype>

#include "protocol/request_layout.hpp"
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

// One part of a disk name: 1..width characters (0.. for an extension), none of them special,
// letters in upper case as a station sends them.
template <std::size_t width>
std::array<char, width> name_part(std::string_view part, std::string_view whole, bool may_be_empty,
                                  const char* what) {
    if (part.empty() && !may_be_empty) {
        throw disk_name_error(whole, std::string("the ") + what + " is empty");
    }
    if (part.size() > width) {
        throw disk_name_error(whole, std::string("the ") + what + " '" + std::string(part) +
                                         "' has more than " + std::to_string(width) +
                                         " characters");
    }
    std::array<char, width> padded;
    padded.fill(' ');
    for (std::size_t i = 0; i < part.size(); ++i) {
        const auto c = static_cast<unsigned char>(part[i]);
        if (c <= 0x20 || c == 0x7F || c == '.' || c == '/' || c == '\\' || c == ':' || c == '*' ||
            c == '?') {
            throw disk_name_error(whole, std::string("the ") + what + " '" + std::string(part) +
                                             "' holds a character a disk name cannot hold");
        }
        padded[i] = upper_case(static_cast<char>(c));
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
            throw bad_usage("filter '" + std::string(whole) +
                            "' is longer than 8 + 3 characters; expected NAME.EXT with * and ?");
        }
        out[at++] = upper_case(c);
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
    if (text.find_first_of("/\\") != std::string_view::npos) {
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
