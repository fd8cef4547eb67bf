#include "host/directory_listing.hpp"

#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>

#include "host/directory_stamp.hpp"

namespace quorvel {

namespace {

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Two seconds covers the coarsest timestamps of the usual file systems.
constexpr std::int64_t racy_window_ns = 2'000'000'000;
// The unit directories, plus room for the ones a browse left behind.
constexpr std::size_t cached_directories = 8;

struct CachedListing {
    std::string directory;
    DirectoryStamp stamp;
    bool trusted = false;
    std::shared_ptr<const DirectoryListing> listing;
};

std::shared_ptr<const DirectoryListing> take_listing(const std::string& directory) {
    auto names = read_directory_names(directory.empty() ? std::string(".") : directory);
    if (!names) {
        return nullptr;
    }
    return std::make_shared<const DirectoryListing>(std::move(*names));
}

bool folds_to(std::string_view name, std::string_view folded) {
    if (name.size() != folded.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != folded[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string fold_ascii_case(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

std::optional<std::size_t> DirectoryListing::find_ignoring_case(std::string_view name) const {
    const std::string folded = fold_ascii_case(name);
    // A listing asked once (a directory that keeps changing is listed anew for each request)
    // is searched through; the table pays off from the second question on.
    if (questions_.fetch_add(1) == 0) {
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (folds_to(names_[i], folded) && (!best || names_[i] < names_[*best])) {
                best = i;
            }
        }
        return best;
    }
    std::call_once(folded_once_, [this] {
        by_folded_name_.reserve(names_.size());
        for (std::size_t i = 0; i < names_.size(); ++i) {
            const auto [found, added] = by_folded_name_.try_emplace(fold_ascii_case(names_[i]), i);
            if (!added && names_[i] < names_[found->second]) {
                found->second = i;
            }
        }
    });
    const auto found = by_folded_name_.find(folded);
    if (found == by_folded_name_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::shared_ptr<const DirectoryListing> list_directory(const std::string& directory) {
    static std::mutex mutex;
    static std::list<CachedListing> cache;  // most recently used first
    const std::lock_guard lock(mutex);

    const auto stamp = stamp_of(directory.empty() ? std::string(".") : directory);
    if (!stamp) {
        return nullptr;
    }
    for (auto cached = cache.begin(); cached != cache.end(); ++cached) {
        if (cached->directory == directory) {
            if (cached->trusted && cached->stamp == *stamp) {
                cache.splice(cache.begin(), cache, cached);
                return cache.front().listing;
            }
            cache.erase(cached);
            break;
        }
    }
    const std::int64_t started = now_ns();
    auto listing = take_listing(directory);
    if (!listing) {
        return nullptr;
    }
    // Compared with the time before the listing began: a change during the listing is newer.
    const bool trusted = stamp->modified_ns + racy_window_ns < started;
    cache.push_front({directory, *stamp, trusted, listing});
    if (cache.size() > cached_directories) {
        cache.pop_back();
    }
    return listing;
}

}  // namespace quorvel
