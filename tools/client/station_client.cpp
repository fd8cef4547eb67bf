// The station's side of the exchange, the same on every host; the mailbox file and its watch
// are the host's part (mailbox_file.hpp: station_client_posix.cpp, station_client_win32.cpp).
#include <algorithm>
#include <thread>

#include "mailbox_file.hpp"
#include "protocol/byte_order.hpp"
#include "protocol/mailbox_layout.hpp"
#include "request_block.hpp"
#include "station_client.hpp"

namespace quorvel::client {

namespace {

using detail::ChangeWatch;
using detail::MailboxFile;

// Written into the hold byte when a request times out; any non-zero hold byte makes is_pending
// false, and per the header a server serves a request only while byte 1 is 0.
constexpr std::uint8_t withdrawn = 1;

// Indexes the two bytes as byte 0 and byte 1, which is where request_length and hold lie. Bytes
// that could not be read stay 0xFF. So an empty or newly created file reads as 0xFF, 0xFF and is
// not pending, and a one-byte file is not pending either.
bool is_pending(const MailboxFile& file) {
    const auto first = file.read_first_two();
    return first[mailbox::request_length] != 0 && first[mailbox::hold] == 0;
}

}  // namespace

// Offsets are mailbox offsets, because exchange copies block into the request at the same indices.
void StationRequest::set_be16(std::uint32_t offset, std::uint32_t value) {
    write_be16(block, offset, value);
}

void StationRequest::set_be24(std::uint32_t offset, std::uint32_t value) {
    write_be24(block, offset, value);
}

void StationRequest::set_bytes(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), block.begin() + offset);
}

std::uint8_t StationReply::byte(std::uint32_t offset) const {
    return offset < mailbox.size() ? mailbox[offset] : std::uint8_t{0xFF};
}

// Big-endian, so bytes 0x01 0x02 give 0x0102 = 258. A pair past the end of the mailbox reads as
// 0xFFFF.
std::uint32_t StationReply::be16(std::uint32_t offset) const {
    return (std::uint32_t{byte(offset)} << 8) | byte(offset + 1);
}

// For example, 0x01 0x02 0x03 gives 0x010203 = 66051.
std::uint32_t StationReply::be24(std::uint32_t offset) const {
    return (std::uint32_t{byte(offset)} << 16) | (std::uint32_t{byte(offset + 1)} << 8) |
           byte(offset + 2);
}

// The span points into this reply's mailbox vector and is valid only while that vector lives
// unchanged.
std::span<const std::uint8_t> StationReply::data() const {
    if (mailbox.size() <= mailbox::data) {
        return {};
    }
    return std::span(mailbox).subspan(mailbox::data);
}

// Only the path is set here; the file and its watch are opened by mailbox_file at the first
// exchange.
StationClient::StationClient(std::filesystem::path start_directory, int station,
                             std::chrono::milliseconds timeout)
    : station_(station), timeout_(timeout) {
    path_ = std::move(start_directory) / mailbox_file_name(station);
}

// Defined here rather than in the header because the unique_ptr members need MailboxFile and
// ChangeWatch to be complete where they are destroyed or moved.
StationClient::~StationClient() = default;
StationClient::StationClient(StationClient&&) noexcept = default;
StationClient& StationClient::operator=(StationClient&&) noexcept = default;

// The file is opened first, which creates it if missing, so the watch is set on a path that
// exists. If opening throws, file_ stays null and the next exchange tries again.
MailboxFile& StationClient::mailbox_file() {
    if (!file_) {
        file_ = std::make_unique<MailboxFile>(path_);
        watch_ = std::make_unique<ChangeWatch>(path_);
    }
    return *file_;
}

StationClient StationClient::for_mailbox(std::filesystem::path mailbox, int station,
                                         std::chrono::milliseconds timeout) {
    // The path built from the empty directory is replaced. station is kept only for station() and
    // the timeout message.
    StationClient client({}, station, timeout);
    client.path_ = std::move(mailbox);
    return client;
}

StationReply StationClient::exchange(const StationRequest& request) {
    // Bytes up to the application task come from client::request; the rest of block is then laid
    // over it at the same offsets.
    Bytes bytes = client::request(request.network_task, request.application_task,
                                  request.block.size(), request.length);
    constexpr std::size_t first_parameter = mailbox::application_task + 1;
    std::copy(request.block.begin() + first_parameter, request.block.end(),
              bytes.begin() + first_parameter);
    return exchange_raw(bytes, request.data);
}

StationReply StationClient::exchange_raw(std::span<const std::uint8_t> request,
                                         std::span<const std::uint8_t> data) {
    // A zero byte 0 could not post anything: the wait below would see 0 at once and return an
    // unserved mailbox.
    if (request.empty() || request[0] == 0) {
        throw ExchangeError(ExchangeError::Kind::bad_request, "a request needs a non-zero byte 0");
    }
    MailboxFile& file = mailbox_file();
    const ChangeWatch& watch = *watch_;
    // One deadline covers both waits, the wait for an earlier client's request and the wait for
    // the server.
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    // A request still pending here belongs to another client of this station: wait for it.
    while (is_pending(file)) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw ExchangeError(
                ExchangeError::Kind::timeout,
                path_text(path_) + ": an earlier request is still waiting for the server");
        }
        std::this_thread::sleep_for(detail::poll_interval);
    }

    // Empty the mailbox: whatever follows the request afterwards comes from the server.
    if (!keep_old_bytes_) {
        file.truncate();
    }
    // Byte 0 is left out here so the request is not posted before its parameters and data are in
    // place.
    if (request.size() > 1) {
        file.write_at(request.subspan(1), 1);
    }
    if (!data.empty()) {
        // The bytes between the request and the data area read as 0 after truncate, because the
        // write extends the file; with keep_old_bytes they keep their old values.
        file.write_at(data, mailbox::data);
    }
    file.write_at(request.first(1), mailbox::request_length);
    // waited is measured from here, so time spent behind another client's request is not counted.
    const auto posted = std::chrono::steady_clock::now();

    // The reply takes the server a wakeup at least: wait first, then look.
    for (watch.wait(); file.read_byte(mailbox::request_length) != 0; watch.wait()) {
        if (std::chrono::steady_clock::now() > deadline) {
            const std::uint8_t hold = withdrawn;
            file.write_at(std::span(&hold, 1), mailbox::hold);
            // The server may have taken the request just before it was withdrawn.
            if (file.read_byte(mailbox::request_length) == 0) {
                break;
            }
            throw ExchangeError(ExchangeError::Kind::timeout,
                                "station " + std::to_string(station_) + ": no answer within " +
                                    std::to_string(timeout_.count()) + " ms");
        }
    }
    const auto waited = std::chrono::steady_clock::now() - posted;
    // The previous reply's size is only a hint for the first read; the whole file is read whatever
    // its size.
    StationReply reply{file.read_all(last_size_), waited};
    last_size_ = reply.mailbox.size();
    return reply;
}

}  // namespace quorvel::client
