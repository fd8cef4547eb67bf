/*
 * Finds a host file by a station's name. The exact entry wins; otherwise the directory listing is
 * searched for an entry equal to the name when ASCII case is ignored.
 */
#include "host/name_lookup.hpp"

#include "host/directory_listing.hpp"
#include "host/file_status.hpp"

namespace quorvel {

namespace {

// Only A-Z fold, so the bytes of any other letter, such as the UTF-8 of É, must match exactly.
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
    const std::string exact = directory + std::string(name);
    // An exact match costs one status check and skips the listing.
    if (host_entry_exists(exact)) {
        return exact;
    }
    // The listing is kept between requests, so a unit of many files is not scanned each time.
    const auto listing = list_directory(directory);
    if (!listing) {
        return std::nullopt;
    }
    // find_ignoring_case gives an index into names(), or nothing when no entry matches.
    const auto found = listing->find_ignoring_case(name);
    if (!found) {
        return std::nullopt;
    }
    return directory + listing->names()[*found];
}

}  // namespace quorvel
