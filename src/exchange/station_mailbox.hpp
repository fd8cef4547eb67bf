// The request and reply file of one station, open for the length of one tick.
//
// The file is opened for reading and writing without being created or truncated. Its first 128
// bytes (request and reply) are read once at open and kept in step with every write, so a tick
// on a mailbox without a pending request costs one open, one read and one close. Every byte
// read past the end of the file counts as 255; a write past the end extends the file.
//
// Byte 0 reaches the file last, when the mailbox is closed: a station that polls it for 0 finds
// the whole reply and data already in place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/host_file.hpp"
#include "protocol/error_code.hpp"
#include "protocol/mailbox_layout.hpp"

namespace quorvel {

class StationMailbox {
  public:
    // Opens an existing mailbox; nullopt when it is missing, cannot be opened, is a symbolic
    // link (its writes would land in the file it names) or is not a regular file.
    static std::optional<StationMailbox> open(const std::string& path);
    // The same, telling in failure why the open failed.
    static std::optional<StationMailbox> open(const std::string& path, OpenFailure& failure);

    StationMailbox(StationMailbox&&) noexcept = default;
    StationMailbox& operator=(StationMailbox&&) = delete;
    StationMailbox(const StationMailbox&) = delete;
    StationMailbox& operator=(const StationMailbox&) = delete;
    // Writes the deferred byte 0 (finish), then closes the file.
    ~StationMailbox();
    // Writes the deferred byte 0 now: the station may take its reply.
    void finish();

    // Pending: byte 0 is not 0 and byte 1 is 0 (byte 1 is not looked at when byte 0 is 0).
    bool is_pending() const;
    // What a glance at the mailbox at path shows, without opening it for writing (so that a
    // directory watch sees no change) and without the checks of open (a visit confirms).
    enum class Glance {
        idle,     // no pending request, or no mailbox that can be read
        pending,  // seems to hold a pending request
        busy,     // held by another program (its station) so that it cannot be read now
        refused,  // no regular file (a link, a directory, a FIFO, a device): never served
    };
    static Glance glance(const std::string& path);

    std::uint8_t read_byte(std::uint32_t offset);
    std::uint16_t read_be16(std::uint32_t offset);
    std::uint32_t read_be24(std::uint32_t offset);
    void read_bytes(std::uint32_t offset, std::span<std::uint8_t> out);

    void write_byte(std::uint32_t offset, std::uint8_t value);
    void write_bytes(std::uint32_t offset, std::span<const std::uint8_t> bytes);

    // Marks the request as served: byte 0 := 0.
    void mark_served();
    // Writes a reply from byte 64: the count of bytes that follow, the error code, own bytes.
    void write_reply(ErrorCode error, std::span<const std::uint8_t> own_bytes = {});
    void write_reply(std::uint8_t error, std::span<const std::uint8_t> own_bytes = {});
    // Writes bulk data into the data area, starting at byte 128 + position. False when the host
    // refused any of it (a full disk): the station must then not be told that the data is there,
    // and the mailbox keeps the length it had.
    bool write_data(std::uint64_t position, std::span<const std::uint8_t> bytes);
    // Why the last refused write was refused.
    const WriteFailure& write_failure() const { return file_.write_failure(); }
    // Why the first write of the request, the reply or byte 0 that the host refused was
    // refused (the station then finds a reply that is not whole); nullopt when none was.
    const std::optional<WriteFailure>& refused_write() const { return refused_write_; }
    // Reads bulk data from the data area (255 past the end of the file).
    void read_data(std::uint64_t position, std::span<std::uint8_t> out);

  private:
    explicit StationMailbox(HostFile file);
    void note_write(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    void note_refusal(bool written);

    HostFile file_;
    std::array<std::uint8_t, mailbox::block_size> block_{};
    std::size_t block_length_ = 0;  // bytes of the block that the file holds
    std::optional<std::uint8_t> deferred_first_byte_;
    std::optional<WriteFailure> refused_write_;
};

}  // namespace quorvel
