/*
 * Serves catp and cats, which list a unit directory in blocks of 17-byte entries. Both read the
 * buffer size, unit and 11-byte filter from the mailbox and resolve the unit's directory. They
 * then take matching names from the station's CatalogueCursor until the next entry no longer fits,
 * deliver the block to the data area and reply with a status, the entry count and a trailer. catp
 * reopens the cursor, while cats goes on where the last block stopped. The end of the listing
 * drops the cursor, so a cats after that answers no_catalogue until a new catp.
 */
#include "disk/catalogue.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "disk/catalogue_cursor.hpp"
#include "disk/file_descriptor.hpp"
#include "exchange/server_config.hpp"
#include "host/file_status.hpp"
#include "host/local_time.hpp"
#include "host/unit_reach.hpp"
#include "protocol/byte_order.hpp"
#include "protocol/reply_layout.hpp"
#include "text/station_text.hpp"

namespace quorvel {

namespace {

// The size field holds 24 bits, so sizes wrap: 0x1000005 bytes shows as 5.
constexpr std::uint32_t size_mask = 0xFFFFFF;

struct FillResult {
    ErrorCode status = ErrorCode::none;
    std::size_t count = 0;
};

// The entry's 17 bytes. An entry whose status cannot be read shows size 0 and date 0, 0, 0.
void write_entry(std::span<std::uint8_t, catalogue::entry_size> bytes, const CatalogueName& name,
                 const std::string& path) {
    // The name goes in first and the rest is zeroed, so an unreadable status leaves size and date
    // at zero.
    std::copy(name.begin(), name.end(), bytes.begin());
    std::fill(bytes.begin() + catalogue::entry_file_size, bytes.end(), 0);
    const auto status = file_status(path);
    if (!status) {
        return;
    }
    write_be24(bytes, catalogue::entry_file_size,
               static_cast<std::uint32_t>(status->size & size_mask));
    if (const auto date = local_calendar_time(status->modified)) {
        bytes[catalogue::entry_day] = static_cast<std::uint8_t>(date->tm_mday);
        bytes[catalogue::entry_month] = static_cast<std::uint8_t>(date->tm_mon + 1);
        // tm_mon counts from 0 and tm_year from 1900; only the low byte of the year is kept, so a
        // tm_year of 300 is stored as 44.
        bytes[catalogue::entry_year] = static_cast<std::uint8_t>(date->tm_year & 0xFF);
    }
}

// Adds a separator only when the directory lacks a trailing one, so both forms give the same path.
std::string join(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == path_separator) {
        return directory + name;
    }
    return directory + path_separator + name;
}

// Takes names from the station's cursor while one more entry fits into the buffer: a full
// block takes no name it cannot deliver, so the next cats starts with it.
FillResult fill(std::optional<CatalogueCursor>& cursor, const std::string& directory,
                const CatalogueName& filter, std::uint16_t buffer_size,
                std::vector<std::uint8_t>& entries) {
    // Refused before the cursor is touched, so a later cats still continues the listing.
    if (buffer_size <= catalogue::too_small_buffer) {
        return {ErrorCode::buffer_too_small, 0};
    }
    if (!cursor) {
        return {ErrorCode::no_catalogue, 0};
    }
    // Whole entries only: a 100-byte buffer takes 5 entries (85 bytes) and the last 15 bytes stay
    // unused.
    const std::size_t room = buffer_size / catalogue::entry_size;
    entries.reserve(room * catalogue::entry_size);
    std::size_t count = 0;
    while (count < room) {
        const auto next = cursor->next_matching(filter);
        if (!next) {
            // At the end, a block with entries answers end_of_catalogue; a block that found
            // nothing more answers not_found with count 0.
            cursor.reset();
            return {count > 0 ? ErrorCode::end_of_catalogue : ErrorCode::not_found, count};
        }
        const std::string path = join(directory, next->host_name);
        if (!entry_in_unit(directory, path)) {
            // A skipped name takes no room in the block.
            continue;  // a link leading out of the unit is not listed
        }
        entries.resize(entries.size() + catalogue::entry_size);
        const auto entry = std::span(entries)
                               .subspan(count * catalogue::entry_size)
                               .first<catalogue::entry_size>();
        write_entry(entry, next->name, path);
        ++count;
    }
    // A full block keeps its cursor, so the next cats starts with the name after the last one
    // delivered.
    return {ErrorCode::none, count};
}

}  // namespace

std::optional<CatalogueName> catalogue_name(std::string_view station_name) {
    if (station_name.empty() || station_name.front() == '.') {
        return std::nullopt;
    }
    CatalogueName name;
    name.fill(' ');
    const std::size_t stop = station_name.find('.');
    const std::string_view base = station_name.substr(0, stop);
    // Base and extension are cut to their sizes and padded with spaces, and the extension is taken
    // after the first full stop: "A.B.C" gives base "A" and extension "B.C".
    std::copy_n(base.begin(), std::min(base.size(), catalogue::base_size), name.begin());
    if (stop != std::string_view::npos) {
        const std::string_view extension = station_name.substr(stop + 1, catalogue::extension_size);
        std::copy(extension.begin(), extension.end(), name.begin() + catalogue::base_size);
    }
    return name;
}

bool matches_filter(const CatalogueName& name, const CatalogueName& filter) {
    for (std::size_t i = 0; i < catalogue::name_size; ++i) {
        // Any position other than any_character must match exactly, padding spaces included.
        if (filter[i] != catalogue::any_character && filter[i] != name[i]) {
            return false;
        }
    }
    return true;
}

void list_catalogue(Request& request, DiskState& disk, CatalogueCall call) {
    StationMailbox& mailbox = request.mailbox;
    request.log.line(handler_indent,
                     call == CatalogueCall::initial
                         ? "catp = demander le catalogue d'un disque (appel initial)"
                         : "cats = demander le catalogue d'un disque (suite)");
    mailbox.mark_served();

    const std::uint16_t buffer_size = mailbox.read_be16(catalogue::buffer_size);
    const std::uint8_t unit = mailbox.read_byte(catalogue::unit);
    std::array<std::uint8_t, catalogue::name_size> filter_bytes{};
    mailbox.read_bytes(catalogue::filter, filter_bytes);
    CatalogueName filter;
    std::copy(filter_bytes.begin(), filter_bytes.end(), filter.begin());

    const auto [unit_letter, directory] = unit_directory(unit, request.config);
    // The filter is shown as text, up to a zero byte if it holds one.
    const std::string filter_text = station_text(std::string_view(
        filter.data(),
        static_cast<std::size_t>(std::find(filter.begin(), filter.end(), '\0') - filter.begin())));
    request.log.linef(handler_indent, "unite %c, filtre %s, buffer %i", unit_letter,
                      filter_text.c_str(), buffer_size);

    // Stays the unit error with count 0 when the unit has no directory or an empty one.
    FillResult result{ErrorCode::unit, 0};
    std::vector<std::uint8_t> entries;
    if (directory != nullptr && !directory->empty()) {
        std::optional<CatalogueCursor>& cursor = disk.catalogue_cursors.slot(request.station());
        if (call == CatalogueCall::initial) {
            cursor.reset();
            // open gives no cursor when the directory cannot be listed, and fill then answers
            // no_catalogue.
            cursor = CatalogueCursor::open(*directory);
        }
        // The copy is taken before fill moves the cursor, so a refused delivery can put it back.
        const std::optional<CatalogueCursor> before = cursor;
        result = fill(cursor, *directory, filter, buffer_size, entries);
        if (!entries.empty() && !deliver_data(request, 0, entries)) {
            // The entries never reached the station: the listing takes them up again next time.
            cursor = before;
            result = {data_refused, 0};
        }
    }
    std::array<std::uint8_t, catalogue_reply::own_size> own{};
    // The count goes out big-endian in 16 bits, with the trailer after it.
    write_be16(own, reply::own_index(catalogue_reply::entry_count),
               static_cast<std::uint32_t>(result.count));
    own[reply::own_index(catalogue_reply::trailer)] = catalogue_reply::trailer_value;
    mailbox.write_reply(result.status, own);
}

void catp(Request& request, DiskState& disk) {
    list_catalogue(request, disk, CatalogueCall::initial);
}

void cats(Request& request, DiskState& disk) {
    list_catalogue(request, disk, CatalogueCall::continuation);
}

}  // namespace quorvel
