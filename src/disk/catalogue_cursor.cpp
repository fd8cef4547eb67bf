#include "disk/catalogue_cursor.hpp"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "host/directory_listing.hpp"
#include "host/station_names.hpp"

namespace quorvel {

namespace {

// The 11 characters of a catalogue name packed into two words, so that a filter compares with
// two masked word comparisons.
struct PackedName {
    std::uint64_t base = 0;       // characters 0..7
    std::uint32_t extension = 0;  // characters 8..10
    std::uint32_t listed = 0;     // 0 for a name that begins with a full stop
};

PackedName pack(const CatalogueName& name) {
    PackedName packed;
    std::memcpy(&packed.base, name.data(), catalogue::base_size);
    std::memcpy(&packed.extension, name.data() + catalogue::base_size, catalogue::extension_size);
    packed.listed = 1;
    return packed;
}

// A filter's characters (its '?' as zero) and the mask of the positions it fixes.
struct PackedFilter {
    PackedName value;
    PackedName mask;
};

// A host name that has no station form (on Windows, a character outside the station's set)
// is left out of the catalogue: no name a station could send would open it.
std::optional<CatalogueName> catalogue_name_of_host(std::string_view host_name) {
    const auto station_name = station_name_for_host(host_name);
    if (!station_name) {
        return std::nullopt;
    }
    return catalogue_name(*station_name);
}

PackedFilter pack_filter(const CatalogueName& filter) {
    CatalogueName value{};
    CatalogueName mask{};
    for (std::size_t i = 0; i < catalogue::name_size; ++i) {
        const bool fixed = filter[i] != catalogue::any_character;
        value[i] = fixed ? filter[i] : '\0';
        mask[i] = fixed ? '\xFF' : '\0';
    }
    return {pack(value), pack(mask)};
}

}  // namespace

struct CatalogueListing {
    std::shared_ptr<const DirectoryListing> source;
    std::vector<PackedName> names;  // one per source name
};

namespace {

std::shared_ptr<const CatalogueListing> catalogue_listing(const std::string& directory) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const CatalogueListing>> cache;
    auto source = list_directory(directory);
    if (!source) {
        return nullptr;
    }
    const std::lock_guard lock(mutex);
    auto& cached = cache[directory];
    if (cached && cached->source == source) {
        return cached;
    }
    auto listing = std::make_shared<CatalogueListing>();
    listing->names.reserve(source->names().size());
    for (const std::string& host_name : source->names()) {
        const auto name = catalogue_name_of_host(host_name);
        listing->names.push_back(name ? pack(*name) : PackedName{});
    }
    listing->source = std::move(source);
    cached = listing;
    return listing;
}

}  // namespace

std::optional<CatalogueCursor> CatalogueCursor::open(const std::string& directory) {
    auto listing = catalogue_listing(directory);
    if (!listing) {
        return std::nullopt;
    }
    return CatalogueCursor(std::move(listing));
}

std::optional<CatalogueCursor::Entry> CatalogueCursor::next_matching(const CatalogueName& filter) {
    const PackedFilter packed = pack_filter(filter);
    const PackedName* const names = listing_->names.data();
    const std::size_t size = listing_->names.size();
    while (position_ < size) {
        const PackedName& name = names[position_++];
        if (name.listed != 0 && ((name.base ^ packed.value.base) & packed.mask.base) == 0 &&
            ((name.extension ^ packed.value.extension) & packed.mask.extension) == 0) {
            const std::string& host_name = listing_->source->names()[position_ - 1];
            return Entry{host_name, *catalogue_name_of_host(host_name)};
        }
    }
    return std::nullopt;
}

std::optional<CatalogueCursor>& CatalogueCursors::slot(int station) {
    const bool is_station = station > 0 && station < slot_count;
    return slots_[is_station ? static_cast<std::size_t>(station) : 0];
}

}  // namespace quorvel
