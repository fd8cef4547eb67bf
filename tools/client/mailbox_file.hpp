// The host's part of StationClient: the station's mailbox file and the wait for the server's
// change to it (station_client.cpp on POSIX, station_client_win32.cpp on Windows).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "station_client.hpp"
#include "text/path_text.hpp"

namespace quorvel::client::detail {

// How long a wait lasts at most without a watch (the host reports no change of the mailbox),
// and with one: a change the watch does not see (a write through a shared mapping) is still
// found within watched_look_interval.
constexpr std::chrono::milliseconds poll_interval{1};
constexpr std::chrono::milliseconds watched_look_interval{5};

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
    // Bytes 0 and 1 in one read (0xFF past the end of the file).
    std::array<std::uint8_t, 2> read_first_two() const;
    // The whole file, read in one call when it holds fewer than size_hint + 1 bytes.
    Bytes read_all(std::size_t size_hint) const;

  private:
    std::filesystem::path path_;
    std::intptr_t handle_;  // a descriptor (POSIX) or a HANDLE (Windows)
};

// Wakes the waiting client when the mailbox changes, where the host reports changes; wait()
// returns after watched_look_interval anyway (poll_interval where there is no watch), should a
// change not be reported. One watch serves every exchange of a client.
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
