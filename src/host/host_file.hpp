// A raw byte file of the host, positioned by absolute offsets.
//
// Every file the server touches (mailboxes, NR3.DAT, disk files, the printer spool) goes through
// this class: no buffering of its own, so a write that returned is in the operating system and
// survives a crash of the server.
//
// What every open guarantees, on every host:
// - it never blocks: a FIFO, a device or a socket under the name is opened without waiting for
//   a peer (O_NONBLOCK), and refused;
// - the file is checked on the descriptor the open returned, never by name first, so a name
//   swapped between a check and the open cannot slip through: anything but a regular file is
//   refused, and the open fails as if the file could not be opened;
// - with Links::refuse, a name that is a symbolic link (dangling or not) is refused, so a link
//   planted in the start directory cannot redirect the server's writes (O_NOFOLLOW);
// - the descriptor is not inherited by child processes.
//
// A failed open can say why (OpenFailure): missing, not allowed, not a regular file, would
// block, or another failure of the host, with the host's own error number and words.
//
// The file is held by the host's own handle: a descriptor on POSIX, a HANDLE on Windows. The
// transfers' loops are the same on both (host_file.cpp); what moves bytes is the host's
// (host_file_posix.cpp, host_file_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace quorvel {

#ifdef _WIN32
using NativeFile = void*;  // a HANDLE
inline constexpr NativeFile no_native_file = nullptr;
#else
using NativeFile = int;  // a file descriptor
inline constexpr NativeFile no_native_file = -1;
#endif

// Why an open failed.
struct OpenFailure {
    enum class Reason {
        missing,      // no entry of that name, or a folder on its way is missing
        not_allowed,  // the host refused the access (file modes, a read-only file system)
        not_regular,  // a directory, a device, a FIFO, a socket, or a link where links are refused
        would_block,  // held by another program (a lease, a share mode) or a FIFO without peer
        other,        // anything else: no descriptor left, a name too long, an I/O error...
    };
    Reason reason = Reason::other;
    // The host's error number (errno on POSIX, GetLastError() on Windows); 0 where the server
    // refused the file itself (it is not a regular file).
    unsigned long system_error = 0;

    // The host's words for system_error ("Permission denied"); empty when there is none.
    std::string system_text() const;
};

// Why a write failed: a write, an append, a cut, a reservation of space or a sync.
struct WriteFailure {
    enum class Reason {
        no_space,   // the disk, or the user's quota on it, is full
        too_large,  // past the largest file the host or the process allows
        io_error,   // the device failed
        other,      // anything else
    };
    Reason reason = Reason::other;
    // The host's error number (errno on POSIX, GetLastError() on Windows); 0 when the host
    // moved no byte without saying why.
    unsigned long system_error = 0;

    // The host's words for system_error ("No space left on device"); empty when there is none.
    std::string system_text() const;
};

class HostFile {
  public:
    enum class Mode {
        read,        // "rb": read only, the file must exist
        read_write,  // "rb+": read and write, the file must exist, never created nor truncated
        create,      // "wb+": read and write, created or emptied
        append,      // "ab": writes go to the end, created if missing
        create_new,  // read and write, created; fails when any entry has that name
    };
    enum class Links {
        follow,  // a symbolic link is followed to an existing regular file
        refuse,  // a name that is a symbolic link is refused
    };

    static std::optional<HostFile> open(const std::string& path, Mode mode,
                                        Links links = Links::follow);
    // The same, telling in failure why the open failed (failure is left alone on success).
    static std::optional<HostFile> open(const std::string& path, Mode mode, Links links,
                                        OpenFailure& failure);

    HostFile(HostFile&& other) noexcept
        : file_(std::exchange(other.file_, no_native_file)), write_failure_(other.write_failure_) {}
    HostFile& operator=(HostFile&& other) noexcept {
        if (this != &other) {
            close();
            file_ = std::exchange(other.file_, no_native_file);
            write_failure_ = other.write_failure_;
        }
        return *this;
    }
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    ~HostFile() { close(); }

    // Reads up to out.size() bytes at offset; returns how many were there (short at the end).
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
    // Reads out.size() bytes at offset; bytes past the end of the file count as 255.
    void read_at_padded(std::uint64_t offset, std::span<std::uint8_t> out) const;
    // Writes all of data at offset; false when the host refused any of it.
    bool write_at(std::uint64_t offset, std::span<const std::uint8_t> data);
    // Writes all of data at the end of the file (append mode).
    bool append(std::span<const std::uint8_t> data);
    // Hands every write so far to the disk (fsync).
    bool sync();
    // Cuts the file (or extends it with zero bytes) to size.
    bool truncate(std::uint64_t size);
    // Takes the disk space for the file's first size bytes now, so that writes within them
    // need no more; the file may be longer afterwards (cut it to the length it needs).
    bool reserve(std::uint64_t size);
    // The file's length in bytes; nullopt when the host cannot tell.
    std::optional<std::uint64_t> size() const;
    // Gives this file the owner and the access rights of original (POSIX: user, group and mode;
    // Windows: nothing to do, a file takes the rights of its folder). False when the host
    // refused (only a privileged user may give a file to another user).
    bool take_owner_and_mode(const HostFile& original);
    // Why the last write, append, cut, reservation or sync that failed failed.
    const WriteFailure& write_failure() const { return write_failure_; }
    bool is_regular_file() const;
    bool is_open() const { return file_ != no_native_file; }
    void close();

  private:
    explicit HostFile(NativeFile file) : file_(file) {}

    // One transfer of the host: how many bytes moved, 0 at the end of the file or on a failure
    // (an interrupted call is made again).
    std::size_t read_some(std::uint64_t offset, std::span<std::uint8_t> out) const;
    std::size_t write_some(std::uint64_t offset, std::span<const std::uint8_t> data);
    std::size_t append_some(std::span<const std::uint8_t> data);
    // Keeps the host's reason for the failure that has just happened (errno, GetLastError()).
    bool write_failed();

    NativeFile file_ = no_native_file;
    WriteFailure write_failure_{};
};

// Removes the directory entry path (not what a link names); false when the host refused.
bool remove_host_file(const std::string& path);

// The byte value that stands for every byte read past the end of a file.
inline constexpr std::uint8_t past_end_byte = 0xFF;

}  // namespace quorvel
