#include "disk/file_descriptor.hpp"

#include <algorithm>
#include <array>

#include "host/name_lookup.hpp"
#include "host/station_names.hpp"
#include "host/unit_reach.hpp"
#include "text/station_text.hpp"

namespace quorvel {

namespace {

// The name as a host that drops trailing full stops sees it.
std::string without_trailing_stops(std::string name) {
    while (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
    return name;
}

// True when the name stays a plain entry of the unit directory.
bool stays_inside(const FileDescriptor& file) {
    return file.valid_unit() && !file.directory.empty() &&
           stays_in_unit(file.name + "." + file.extension);
}

// The name and extension as host text (the station's characters in UTF-8); nullopt when the
// name would leave the unit directory or the host cannot hold it.
struct HostNames {
    std::string name;
    std::string extension;
};
std::optional<HostNames> host_names(const FileDescriptor& file) {
    if (!stays_inside(file)) {
        return std::nullopt;
    }
    auto name = host_name_for_station(file.name);
    auto extension = host_name_for_station(file.extension);
    if (!name || !extension) {
        return std::nullopt;
    }
    return HostNames{std::move(*name), std::move(*extension)};
}

// The same name as an earlier version stored it (the station's bytes themselves, where they
// are no UTF-8), when that is another entry.
std::optional<HostNames> former_host_names(const FileDescriptor& file) {
    if (!former_host_name_for_station(file.name + "." + file.extension)) {
        return std::nullopt;
    }
    return HostNames{file.name, file.extension};
}

std::optional<std::string> find_host_names(const std::string& directory, const HostNames& host) {
    if (host.extension.empty()) {
        if (auto found = find_host_file(directory, without_trailing_stops(host.name))) {
            return found;
        }
    }
    return find_host_file(directory, host.name + "." + host.extension);
}

// The entry of the unit that the station's name finds (by its host names, or by the raw bytes
// an earlier version named its files with), served or not.
std::optional<std::string> find_entry(const FileDescriptor& file, const HostNames& host) {
    if (auto found = find_host_names(file.directory, host)) {
        return found;
    }
    if (const auto former = former_host_names(file)) {
        return find_host_names(file.directory, *former);
    }
    return std::nullopt;
}

}  // namespace

UnitDirectory unit_directory(std::uint8_t unit, const ServerConfig& config) {
    // Looked at as the directory is now, at every request: a refused unit has no directory, and
    // its requests fail as those of a unit without one.
    const auto reached = [&config](const std::string& directory) {
        return unit_refused(unit_reach(directory, config.start_directory)) ? nullptr : &directory;
    };
    if (unit == system_unit) {
        return {'A', reached(config.system_directory)};
    }
    if (unit == work_unit) {
        return {'B', reached(config.work_directory)};
    }
    return {};
}

DescriptorField read_descriptor_field(StationMailbox& mailbox) {
    DescriptorField field{};
    mailbox.read_bytes(descriptor::unit, field);
    return field;
}

std::string cut_descriptor_text(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (byte == ' ' || byte == 0) {
            break;
        }
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

FileDescriptor decode_file_descriptor(std::span<const std::uint8_t, descriptor::size> field,
                                      const ServerConfig& config) {
    // Offsets within the field: the unit at 0, then the name and the extension.
    constexpr std::size_t name_at = descriptor::name - descriptor::unit;
    constexpr std::size_t extension_at = descriptor::extension - descriptor::unit;
    FileDescriptor file;
    const UnitDirectory unit = unit_directory(field[0], config);
    file.unit_letter = unit.letter;
    if (unit.directory != nullptr) {
        file.directory = *unit.directory;
    }
    file.name = cut_descriptor_text(field.subspan(name_at, descriptor::name_size));
    file.extension = cut_descriptor_text(field.subspan(extension_at, descriptor::extension_size));
    file.descriptor_line = std::string("unite ") + file.unit_letter + ", nom " +
                           station_text(file.name) + "." + station_text(file.extension);
    return file;
}

std::optional<std::string> find_existing_file(const FileDescriptor& file) {
    const auto host = host_names(file);
    if (!host) {
        return std::nullopt;
    }
    return find_entry(file, *host);
}

std::optional<std::string> path_for_creation(const FileDescriptor& file) {
    const auto host = host_names(file);
    if (!host) {
        return std::nullopt;
    }
    return find_entry(file, *host)
        .value_or(file.directory + without_trailing_stops(host->name + "." + host->extension));
}

}  // namespace quorvel
