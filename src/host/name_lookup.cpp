#include "host/name_lookup.hpp"

#include <filesystem>
#include <system_error>

#include "host/host_path.hpp"

namespace quorvel {

namespace {

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> find_host_file(const std::string& directory, std::string_view name) {
    namespace fs = std::filesystem;
    std::error_code error;
    const std::string exact = directory + std::string(name);
    if (fs::exists(fs::symlink_status(host_path(exact), error))) {
        return exact;
    }
    std::optional<std::string> best;
    fs::directory_iterator entries(directory.empty() ? fs::path(".") : host_path(directory), error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string entry_name = path_text(entries->path().filename());
        if (equal_ignoring_ascii_case(entry_name, name) && (!best || entry_name < *best)) {
            best = entry_name;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return directory + *best;
}

}  // namespace quorvel
