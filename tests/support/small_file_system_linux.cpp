/*
 * Mounts a tmpfs of a given size on a fresh temporary directory inside a mount namespace of the
 * process's own, and points TMPDIR at it while the object lives. fill uses up its space so that
 * tests can meet writes that run out of room. The namespace is entered once per process and never
 * left, so later objects reuse it. The destructor restores TMPDIR, detaches the mount and removes
 * the directory.
 */
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "support/small_file_system.hpp"

namespace quorvel::test {

namespace {

// The process leaves the mount namespace it shares with the machine, once: its mounts are then
// its own, and go with it.
std::optional<std::string> own_mount_namespace() {
    // A function-local static runs the lambda once; its result, nullopt or the reason it failed,
    // goes to every later caller without a second attempt.
    static const std::optional<std::string> why_not = []() -> std::optional<std::string> {
        if (::unshare(CLONE_NEWNS) != 0) {
            return std::string("no mount namespace of its own: ") + std::strerror(errno);
        }
        // Marking every mount private keeps mounts made here from propagating to the namespace the
        // machine shares.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("mounts not made private: ") + std::strerror(errno);
        }
        return std::nullopt;
    }();
    return why_not;
}

}  // namespace

SmallFileSystem::SmallFileSystem(std::size_t bytes) {
    if (::geteuid() != 0) {
        why_not_ = "a file system is mounted by root only";
        return;
    }
    // The assignment doubles as the test: a reason ends construction with why_not_ set, and
    // nullopt goes on.
    if ((why_not_ = own_mount_namespace())) {
        return;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvel-small-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        why_not_ = std::string("no directory to mount on: ") + std::strerror(errno);
        return;
    }
    path_ = pattern;
    // mode=1777 makes the root writable by every user, with the sticky bit as on /tmp, so a
    // program running as another user can create files there.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=1777";
    if (::mount("quorvel-small", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
        0) {
        why_not_ = std::string("tmpfs not mounted: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
    // TMPDIR is saved only when it is set, so the destructor unsets it instead of setting an empty
    // value.
    if (const char* tmpdir = ::getenv("TMPDIR")) {
        saved_tmpdir_ = tmpdir;
    }
    ::setenv("TMPDIR", path_.c_str(), 1);
}

SmallFileSystem::~SmallFileSystem() {
    if (saved_tmpdir_) {
        ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    if (mounted_) {
        ::umount2(path_.c_str(), MNT_DETACH);
    }
    if (!path_.empty()) {
        ::rmdir(path_.c_str());
    }
}

void SmallFileSystem::fill(std::size_t left) {
    const std::string filler = (path_ / "filler").string();
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const std::vector<char> block(page_bytes, 'f');
    // Appends whole pages until write returns 0 or fails, which on a full tmpfs is the refusal of
    // more space.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // left is rounded up to whole pages: left 5000 gives 2 pages, so 8192 bytes are cut from the
    // filler; a filler smaller than that is emptied.
    const auto pages = static_cast<off_t>((left + page_bytes - 1) / page_bytes);
    const off_t keep = size - pages * static_cast<off_t>(page_bytes);
    if (::ftruncate(fd, keep < 0 ? 0 : keep) != 0) {
        // nothing given back: the test then finds no room at all
    }
    ::close(fd);
}

}  // namespace quorvel::test
