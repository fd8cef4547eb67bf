#include "disk/file_descriptor.hpp"

#include <algorithm>
#include <array>

#include "exchange/station_text.hpp"
#include "host/name_lookup.hpp"

namespace quorvel {

namespace {

// Spaces and zero bytes end a field: "AB CD" gives "AB".
std::string cut_field(StationMailbox& mailbox, std::uint32_t offset, std::size_t size) {
    std::array<std::uint8_t, descriptor::name_size> bytes{};
    mailbox.read_bytes(offset, std::span(bytes.data(), size));
    std::string field;
    for (std::size_t i = 0; i < size && bytes[i] != ' ' && bytes[i] != 0; ++i) {
        field.push_back(static_cast<char>(bytes[i]));
    }
    return field;
}

bool holds_separator(const std::string& text) {
    return text.find('/') != std::string::npos || text.find('\\') != std::string::npos;
}

// The name as a host that drops trailing full stops sees it.
std::string without_trailing_stops(std::string name) {
    while (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
    return name;
}

// True when the name stays a plain entry of the unit directory.
bool stays_inside(const FileDescriptor& file) {
    if (!file.valid_unit() || file.directory.empty() || holds_separator(file.name) ||
        holds_separator(file.extension)) {
        return false;
    }
    const std::string effective = without_trailing_stops(file.name + "." + file.extension);
    return !effective.empty() && effective != "." && effective != "..";
}

}  // namespace

UnitDirectory unit_directory(std::uint8_t unit, const ServerConfig& config) {
    if (unit == system_unit) {
        return {'A', &config.system_directory};
    }
    if (unit == work_unit) {
        return {'B', &config.work_directory};
    }
    return {};
}

FileDescriptor decode_file_descriptor(StationMailbox& mailbox, const ServerConfig& config) {
    FileDescriptor file;
    const UnitDirectory unit = unit_directory(mailbox.read_byte(descriptor::unit), config);
    file.unit_letter = unit.letter;
    if (unit.directory != nullptr) {
        file.directory = *unit.directory;
    }
    file.name = cut_field(mailbox, descriptor::name, descriptor::name_size);
    file.extension = cut_field(mailbox, descriptor::extension, descriptor::extension_size);
    file.descriptor_line = std::string("unite ") + file.unit_letter + ", nom " +
                           station_text(file.name) + "." + station_text(file.extension);
    file.host_path =
        (file.valid_unit() ? file.directory : std::string("?")) + file.name + "." + file.extension;
    return file;
}

std::optional<std::string> find_existing_file(const FileDescriptor& file) {
    if (!stays_inside(file)) {
        return std::nullopt;
    }
    if (file.extension.empty()) {
        if (auto found = find_host_file(file.directory, without_trailing_stops(file.name))) {
            return found;
        }
    }
    return find_host_file(file.directory, file.name + "." + file.extension);
}

std::optional<std::string> path_for_creation(const FileDescriptor& file) {
    if (!stays_inside(file)) {
        return std::nullopt;
    }
    if (auto existing = find_existing_file(file)) {
        return existing;
    }
    return file.directory + without_trailing_stops(file.name + "." + file.extension);
}

}  // namespace quorvel
