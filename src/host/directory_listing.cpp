#include "host/directory_listing.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>

namespace quorvel {

namespace {

// A listing is reused only while the directory is the same entry with the same time of change.
struct DirectoryStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified_ns = 0;

    bool operator==(const DirectoryStamp&) const = default;
};

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<DirectoryStamp> stamp_of(const std::string& directory) {
#ifdef _WIN32
    struct _stat64 status {};
    if (::_stat64(directory.c_str(), &status) != 0 || (status.st_mode & _S_IFDIR) == 0) {
        return std::nullopt;
    }
    return DirectoryStamp{static_cast<std::uint64_t>(status.st_dev),
                          static_cast<std::uint64_t>(status.st_ino),
                          static_cast<std::int64_t>(status.st_mtime) * 1'000'000'000};
#else
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return DirectoryStamp{
        static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
#endif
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
    namespace fs = std::filesystem;
    auto listing = std::make_shared<DirectoryListing>();
    std::error_code error;
    fs::directory_iterator entries(directory.empty() ? fs::path(".") : fs::path(directory), error);
    if (error) {
        return nullptr;
    }
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        listing->names.push_back(entries->path().filename().string());
    }
    for (std::size_t i = 0; i < listing->names.size(); ++i) {
        const std::string& name = listing->names[i];
        const auto [found, added] = listing->by_folded_name.try_emplace(fold_ascii_case(name), i);
        if (!added && name < listing->names[found->second]) {
            found->second = i;
        }
    }
    return listing;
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
