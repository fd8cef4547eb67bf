#include "disk/catalogue_cursor.hpp"

#include <system_error>

#include "host/host_path.hpp"

namespace quorvel {

std::optional<CatalogueCursor> CatalogueCursor::open(const std::string& directory) {
    std::error_code error;
    std::filesystem::directory_iterator entries(host_path(directory), error);
    if (error) {
        return std::nullopt;
    }
    return CatalogueCursor(std::move(entries));
}

std::optional<std::string> CatalogueCursor::next() {
    if (entries_ == std::filesystem::directory_iterator()) {
        return std::nullopt;
    }
    std::string name = path_text(entries_->path().filename());
    std::error_code error;
    entries_.increment(error);
    if (error) {
        // A listing the host cannot continue ends here.
        entries_ = std::filesystem::directory_iterator();
    }
    return name;
}

std::optional<CatalogueCursor>& CatalogueCursors::slot(int station) {
    const bool is_station = station > 0 && station < slot_count;
    return slots_[is_station ? static_cast<std::size_t>(station) : 0];
}

}  // namespace quorvel
