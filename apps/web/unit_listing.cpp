/*
 * Lists one page of a unit directory and turns file names into display text and query values.
 * list_unit_page first checks that the unit is usable as seen from the start directory. It then
 * makes one pass over the directory, counting each eligible regular file into total and keeping in
 * a std::set only the page_size + 1 smallest names above after. The extra name sets more. Each
 * kept name is then resolved through path_in_unit and file_status to fill the page.
 */
#include "unit_listing.hpp"

#include <filesystem>
#include <set>
#include <system_error>

#include "host/file_status.hpp"
#include "host/host_path.hpp"
#include "host/unit_reach.hpp"
#include "text/path_text.hpp"
#include "text/station_text.hpp"

namespace quorvel::web {

namespace {

// Steps one sequence at a time; a zero length from utf8_sequence_at marks bytes that are not
// UTF-8, and empty text counts as valid.
bool valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Sequence sequence = utf8_sequence_at(text, at);
        if (sequence.length == 0) {
            return false;
        }
        at += sequence.length;
    }
    return true;
}

}  // namespace

std::optional<UnitPage> list_unit_page(const std::string& directory,
                                       const std::string& start_directory, const std::string& after,
                                       std::size_t page_size) {
    if (unit_reach(directory, start_directory) != UnitReach::usable) {
        return std::nullopt;
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(host_path(directory), error);
    UnitPage page;
    // The page_size smallest names above after (and one more, to tell whether more follow).
    std::set<std::string> kept;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::directory_entry& entry = *entries;
        std::error_code type_error;
        // The type the listing gave, never through a link: a regular file, not a link to one.
        if (!entry.is_regular_file(type_error) || entry.is_symlink(type_error)) {
            continue;
        }
        std::string name = path_text(entry.path().filename());
        // The colon would name a stream of another file on Windows.
        if (!stays_in_unit(name) || name.find(':') != std::string::npos) {
            continue;
        }
        page.total += 1;
        if (name <= after) {
            continue;
        }
        // Once page_size + 1 names are held, a name not below the largest can never reach the
        // page. With page_size 2 holding {a, b, c}, d is skipped without an insert.
        if (kept.size() > page_size && name >= *kept.rbegin()) {
            continue;
        }
        kept.insert(std::move(name));
        if (kept.size() > page_size + 1) {
            kept.erase(std::prev(kept.end()));
        }
    }
    if (error) {
        return std::nullopt;
    }
    // The extra name is never shown; it only proves that a file follows the page.
    page.more = kept.size() > page_size;
    for (const std::string& name : kept) {
        if (page.files.size() >= page_size) {
            break;
        }
        // A name that path_in_unit or file_status rejects is dropped here, so the page can hold
        // fewer files than kept names.
        const auto path = path_in_unit(directory, start_directory, name);
        if (!path) {
            continue;
        }
        if (const auto status = file_status(*path)) {
            page.files.push_back(UnitFile{name, status->size, status->modified});
        }
    }
    return page;
}

std::string shown_name(std::string_view name) {
    return valid_utf8(name) ? host_text(name) : station_text(name);
}

std::string name_key(std::string_view name) {
    constexpr const char* digits = "0123456789ABCDEF";
    std::string key;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            key.push_back(c);
        } else {
            key.push_back('%');
            // High nibble then low nibble: byte 0x2F gives digits[2] and digits[15], which is
            // "%2F".
            key.push_back(digits[byte >> 4]);
            key.push_back(digits[byte & 0x0F]);
        }
    }
    return key;
}

}  // namespace quorvel::web
