#include "host/whole_write.hpp"

#include <filesystem>
#include <system_error>

#include "host/host_path.hpp"

namespace quorvel {

namespace {

// After a refused write: cutting a file shorter takes no space, so it fails only where the
// device fails, and then its own reason is the one told.
bool cut_back(HostFile& file, std::optional<std::uint64_t> length) {
    restore_length(file, length);
    return false;
}

}  // namespace

void restore_length(HostFile& file, std::optional<std::uint64_t> length) {
    if (length && file.size().value_or(0) > *length) {
        file.truncate(*length);
    }
}

bool write_whole(HostFile& file, std::uint64_t offset, std::span<const std::uint8_t> data) {
    const auto length = file.size();
    return file.write_at(offset, data) || cut_back(file, length);
}

bool append_whole(HostFile& file, std::span<const std::uint8_t> data) {
    const auto length = file.size();
    return file.append(data) || cut_back(file, length);
}

namespace {

namespace fs = std::filesystem;

// The entry that writing path changes: path itself, or the entry its links name, followed to
// their end (a loop of links stops at the fortieth).
fs::path final_entry(const fs::path& path) {
    std::error_code error;
    fs::path entry = path;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(entry, error)); ++hops) {
        const fs::path next = fs::read_symlink(entry, error);
        if (error) {
            break;
        }
        entry = next.is_absolute() ? next : entry.parent_path() / next;
    }
    return entry;
}

FileReplacement failed_open(FileReplacement result, const OpenFailure& failure) {
    result.outcome = FileReplacement::Outcome::failed;
    result.open_failure = failure;
    return result;
}

FileReplacement failed_write(FileReplacement result, const WriteFailure& failure) {
    result.outcome = FileReplacement::Outcome::failed;
    result.write_failure = failure;
    return result;
}

// The target rewritten where it stands. Its space is taken first: on a full disk nothing has
// changed when that fails. Only a failing device can still leave it half-written.
FileReplacement rewrite_in_place(FileReplacement result, std::span<const std::uint8_t> bytes) {
    OpenFailure refused;
    auto file =
        HostFile::open(result.target, HostFile::Mode::read_write, HostFile::Links::refuse, refused);
    if (!file) {
        return failed_open(std::move(result), refused);
    }
    const auto length = file->size();
    if (!length) {
        return failed_open(std::move(result), {});
    }
    if (bytes.size() > *length && !file->reserve(bytes.size())) {
        const WriteFailure failure = file->write_failure();
        file->truncate(*length);
        return failed_write(std::move(result), failure);
    }
    if (!file->write_at(0, bytes) || !file->truncate(bytes.size()) || !file->sync()) {
        return failed_write(std::move(result), file->write_failure());
    }
    result.outcome = FileReplacement::Outcome::in_place;
    return result;
}

}  // namespace

FileReplacement replace_whole(const std::string& path, std::span<const std::uint8_t> bytes) {
    const fs::path named = host_path(path);
    const fs::path entry = final_entry(named);
    FileReplacement result;
    result.target = path_text(entry);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(entry, error);
    const bool exists = fs::exists(status);
    const bool regular = fs::is_regular_file(status);
    // Through a link, only a regular file is written: a device, a folder or a FIFO it names is
    // never replaced, nor is a file made where a link names nothing. An entry of that name in the
    // folder itself (not a link) is only an entry: the new file takes its place.
    if (entry != named && !regular) {
        return failed_open(
            std::move(result),
            {exists ? OpenFailure::Reason::not_regular : OpenFailure::Reason::missing, 0});
    }
    std::optional<HostFile> original;
    if (regular) {
        OpenFailure refused;
        original =
            HostFile::open(result.target, HostFile::Mode::read, HostFile::Links::refuse, refused);
        if (!original) {
            return failed_open(std::move(result), refused);
        }
    }

    const std::string temporary_path = result.target + ".tmp";
    // A leftover of a former run, or anything planted under the name, goes: the file is made
    // anew and never through a link.
    remove_host_file(temporary_path);
    OpenFailure refused;
    auto temporary = HostFile::open(temporary_path, HostFile::Mode::create_new,
                                    HostFile::Links::refuse, refused);
    if (!temporary) {
        // A folder that takes no new file (its rights, an entry that stays under the name):
        // rewritten where it stands.
        const bool name_taken = fs::exists(fs::symlink_status(host_path(temporary_path), error));
        if (original && (refused.reason == OpenFailure::Reason::not_allowed || name_taken)) {
            return rewrite_in_place(std::move(result), bytes);
        }
        return failed_open(std::move(result), refused);
    }
    const auto give_up = [&] {
        temporary->close();
        remove_host_file(temporary_path);
    };
    if (original && !temporary->take_owner_and_mode(*original)) {
        give_up();
        return rewrite_in_place(std::move(result), bytes);  // its owner stays its owner
    }
    if (!temporary->write_at(0, bytes) || !temporary->sync()) {
        const WriteFailure failure = temporary->write_failure();
        give_up();
        return failed_write(std::move(result), failure);
    }
    temporary->close();
    original.reset();
    fs::rename(host_path(temporary_path), entry, error);
    if (error) {
        remove_host_file(temporary_path);
        return failed_open(std::move(result),
                           {OpenFailure::Reason::other, static_cast<unsigned long>(error.value())});
    }
    result.outcome = FileReplacement::Outcome::replaced;
    return result;
}

}  // namespace quorvel
