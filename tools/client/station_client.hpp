// A station's side of the mailbox exchange, for quorvel-station, quorvel-soak, the end-to-end
// tests and the benchmarks.
//
// The client opens its mailbox (created with 0666 less the umask, so that a server of the same
// group can write the reply) and its change watch at its first exchange and keeps both for its
// whole life, as a station emulator keeps its mailbox: a client that serves many exchanges pays
// for them once. A mailbox replaced by another file meanwhile is not followed.
//
// One exchange: the client empties its mailbox (stations own and shape their mailbox file),
// writes the request block and data with byte 0 still 0, then writes byte 0 last to post the
// request, and looks at byte 0 until the server has set it to 0: at every change of the file
// where the host reports them (Linux), and about every millisecond anyway. The
// server writes byte 0 last when it closes the mailbox, so the reply and data are complete by
// then. Because the file was emptied first, everything past the request was written by the
// server: a reply is there when the file reaches byte 65, and data written from byte 128 runs
// to the end of the file. That is how the length of chbin's data is known, which its reply
// does not carry.
//
// When the server does not answer in time, the client withdraws the request by setting byte 1
// (a request is served only while byte 1 is 0), so that a late server cannot act on it.
//
// A client that checks what the server left untouched keeps the mailbox's old bytes instead of
// emptying it (keep_old_bytes).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/mailbox_layout.hpp"
#include "protocol/task_codes.hpp"

namespace quorvel::client {

namespace detail {
class MailboxFile;
class ChangeWatch;
}  // namespace detail

using Bytes = std::vector<std::uint8_t>;

struct StationRequest {
    std::uint8_t network_task = task::network_application;
    std::uint8_t application_task = 0;
    // Bytes 4..63 as they lie in the mailbox; bytes 0..3 come from the fields above.
    std::array<std::uint8_t, mailbox::reply> block{};
    // The request length byte (byte 0), 1..255: the bytes up to the last parameter.
    std::uint8_t length = 24;
    // Written from byte 128 (ecrfi, imprim); empty for the other commands.
    Bytes data;

    void set_be16(std::uint32_t offset, std::uint32_t value);
    void set_be24(std::uint32_t offset, std::uint32_t value);
    void set_bytes(std::uint32_t offset, std::span<const std::uint8_t> bytes);
};

// The mailbox as the server left it after serving a request.
struct StationReply {
    Bytes mailbox;
    // From posting byte 0 to seeing it cleared.
    std::chrono::steady_clock::duration waited{};

    // True when the server wrote at least the count and error bytes of a reply.
    bool has_reply() const { return mailbox.size() > mailbox::reply_error; }
    std::uint8_t count() const { return byte(mailbox::reply); }
    std::uint8_t error() const { return byte(mailbox::reply_error); }
    // The mailbox byte at offset (255 past the end of the mailbox).
    std::uint8_t byte(std::uint32_t offset) const;
    std::uint32_t be16(std::uint32_t offset) const;
    std::uint32_t be24(std::uint32_t offset) const;
    // The data area: from byte 128 to the end of the mailbox.
    std::span<const std::uint8_t> data() const;
};

// Why an exchange did not happen.
class ExchangeError : public std::runtime_error {
  public:
    enum class Kind {
        bad_request,  // byte 0 of the request is 0
        mailbox,      // the mailbox cannot be opened, written or read
        timeout,      // no answer in time (the request was withdrawn)
    };
    ExchangeError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

class StationClient {
  public:
    StationClient(std::filesystem::path start_directory, int station,
                  std::chrono::milliseconds timeout);
    // Any mailbox file, for station.
    static StationClient for_mailbox(std::filesystem::path mailbox, int station,
                                     std::chrono::milliseconds timeout);
    ~StationClient();
    StationClient(StationClient&&) noexcept;
    StationClient& operator=(StationClient&&) noexcept;

    // Posts over what the mailbox holds instead of emptying it first: the bytes the request
    // does not cover stay as they were unless the server writes them.
    void keep_old_bytes(bool keep) { keep_old_bytes_ = keep; }

    // START/pNN.nr3
    const std::filesystem::path& mailbox_path() const { return path_; }
    int station() const { return station_; }

    // Posts the request and returns the mailbox once it is served. Throws an ExchangeError.
    StationReply exchange(const StationRequest& request);
    // The same for request bytes given whole: bytes[0] (non-zero) is written last; data, if
    // any, goes from byte 128 (the bytes in between, if not given, are 0).
    StationReply exchange_raw(std::span<const std::uint8_t> request,
                              std::span<const std::uint8_t> data);

  private:
    // The mailbox and its watch, opened at the first exchange and kept.
    detail::MailboxFile& mailbox_file();

    std::filesystem::path path_;
    int station_;
    std::chrono::milliseconds timeout_;
    bool keep_old_bytes_ = false;
    std::unique_ptr<detail::MailboxFile> file_;
    std::unique_ptr<detail::ChangeWatch> watch_;
    std::size_t last_size_ = mailbox::data;  // of the mailbox after the last exchange
};

}  // namespace quorvel::client
