// The host's part of StationClient: the station's mailbox file and the wait for the server's
// change to it (station_client.cpp on POSIX, station_client_win32.cpp on Windows).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "station_client.hpp"
#include "text/path_text.hpp"

namespace quorvel::client::detail {

// How long a wait lasts at most when the host reports no change of the mailbox.
constexpr std::chrono::milliseconds poll_interval{1};

inline ExchangeError mailbox_failure(const std::string& what) {
    return ExchangeError(ExchangeError::Kind::mailbox, what);
}

// The mailbox, opened for reading and writing (created when missing), with positioned reads and
// writes. A failure throws an ExchangeError (mailbox).
class MailboxFile {
  public:
    explicit MailboxFile(std::filesystem::path path);
    ~MailboxFile();
    MailboxFile(const MailboxFile&) = delete;
    MailboxFile& operator=(const MailboxFile&) = delete;

    void truncate();
    void write_at(std::span<const std::uint8_t> bytes, std::uint64_t offset);
    // 0xFF when the byte cannot be read (past the end of the file).
    std::uint8_t read_byte(std::uint64_t offset) const;
    Bytes read_all() const;

  private:
    std::filesystem::path path_;
    std::intptr_t handle_;  // a descriptor (POSIX) or a HANDLE (Windows)
};

// Wakes the waiting client when the mailbox changes, where the host reports changes; wait()
// returns after poll_interval anyway, should a change not be reported.
class ChangeWatch {
  public:
    explicit ChangeWatch(const std::filesystem::path& path);
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    void wait() const;

  private:
    std::intptr_t handle_;  // -1 (POSIX) or INVALID_HANDLE_VALUE (Windows) when none
};

}  // namespace quorvel::client::detail
