/*
 * Keeps the first block of a station's mailbox file in memory from the open onward and mirrors
 * every write into it, so reads of the request and reply come from memory and reads beyond that
 * block go to the file. A write to byte 0 is held back and reaches the file through finish or the
 * destructor, after every other write. The cause of the first refused write is kept for the
 * operator. glance decides whether a request is pending from a peek at bytes 0 and 1, without
 * opening the file for writing.
 */
#include "exchange/station_mailbox.hpp"

#include <algorithm>

#include "host/file_peek.hpp"
#include "host/whole_write.hpp"
#include "protocol/byte_order.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/reply_layout.hpp"

namespace quorvel {

std::optional<StationMailbox> StationMailbox::open(const std::string& path) {
    // The reason for a failed open is dropped.
    OpenFailure ignored;
    return open(path, ignored);
}

std::optional<StationMailbox> StationMailbox::open(const std::string& path, OpenFailure& failure) {
    auto file = HostFile::open(path, HostFile::Mode::read_write, HostFile::Links::refuse, failure);
    if (!file) {
        return std::nullopt;
    }
    return StationMailbox(std::move(*file));
}

StationMailbox::StationMailbox(HostFile file) : file_(std::move(file)) {
    // block_length_ is how much of the block the file held at open; a short or empty file leaves
    // the rest to read as past_end_byte.
    block_length_ = file_.read_at(0, block_);
}

StationMailbox::~StationMailbox() {
    finish();
}

void StationMailbox::finish() {
    // Only a byte held back by write_bytes is written, and only once: it is reset afterwards, so
    // the destructor's finish after an explicit one writes nothing.
    if (deferred_first_byte_ && file_.is_open()) {
        note_refusal(file_.write_at(mailbox::request_length, std::span(&*deferred_first_byte_, 1)));
    }
    deferred_first_byte_.reset();
}

void StationMailbox::note_refusal(bool written) {
    // Only the first refusal is kept; later ones leave it as it is.
    if (!written && !refused_write_) {
        refused_write_ = file_.write_failure();
    }
}

namespace {

bool pending(std::uint8_t request_length, std::uint8_t hold) {
    return request_length != 0 && hold == 0;
}

}  // namespace

bool StationMailbox::is_pending() const {
    const auto byte = [this](std::size_t at) {
        return at < block_length_ ? block_[at] : past_end_byte;
    };
    return pending(byte(mailbox::request_length), byte(mailbox::hold));
}

StationMailbox::Glance StationMailbox::glance(const std::string& path) {
    std::array<std::uint8_t, 2> bytes{};
    const Peek peek = peek_file(path, bytes);
    if (peek.busy) {
        return Glance::busy;
    }
    if (peek.refused) {
        return Glance::refused;
    }
    if (peek.size == 0) {
        return Glance::idle;
    }
    // Only byte 0 was there, so byte 1 counts as past_end_byte, as a read past the end would give;
    // a one-byte mailbox is therefore never pending.
    if (peek.size < bytes.size()) {
        bytes[1] = past_end_byte;
    }
    return pending(bytes[mailbox::request_length], bytes[mailbox::hold]) ? Glance::pending
                                                                         : Glance::idle;
}

std::uint8_t StationMailbox::read_byte(std::uint32_t offset) {
    // Offsets inside the block come from the cache; beyond it, one byte is read from the file and
    // stays past_end_byte if the file ends first.
    if (offset < block_.size()) {
        return offset < block_length_ ? block_[offset] : past_end_byte;
    }
    std::uint8_t value = past_end_byte;
    file_.read_at_padded(offset, std::span(&value, 1));
    return value;
}

std::uint16_t StationMailbox::read_be16(std::uint32_t offset) {
    std::array<std::uint8_t, 2> bytes{};
    read_bytes(offset, bytes);
    return ::quorvel::read_be16(bytes, 0);
}

std::uint32_t StationMailbox::read_be24(std::uint32_t offset) {
    std::array<std::uint8_t, 3> bytes{};
    read_bytes(offset, bytes);
    return ::quorvel::read_be24(bytes, 0);
}

void StationMailbox::read_bytes(std::uint32_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    // Whatever lies in the cached block comes from memory, the rest from the file.
    while (done < out.size() && offset + done < block_.size()) {
        const std::size_t at = offset + done;
        out[done++] = at < block_length_ ? block_[at] : past_end_byte;
    }
    if (done < out.size()) {
        file_.read_at_padded(offset + done, out.subspan(done));
    }
}

void StationMailbox::write_byte(std::uint32_t offset, std::uint8_t value) {
    write_bytes(offset, std::span(&value, 1));
}

void StationMailbox::write_bytes(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    // A refused write is kept for the operator; the handler goes on as the station expects.
    if (offset == mailbox::request_length && !bytes.empty()) {
        deferred_first_byte_ = bytes[0];
        note_refusal(file_.write_at(offset + 1, bytes.subspan(1)));
    } else {
        note_refusal(file_.write_at(offset, bytes));
    }
    note_write(offset, bytes);
}

void StationMailbox::note_write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (offset >= block_.size()) {
        // A write beyond the block extends the file over the whole block; the gap reads as 0.
        if (block_length_ < block_.size()) {
            std::fill(block_.begin() + static_cast<std::ptrdiff_t>(block_length_), block_.end(), 0);
            block_length_ = block_.size();
        }
        return;
    }
    const auto start = static_cast<std::size_t>(offset);
    // A write that starts past the cached length leaves a gap the file now holds as zeros: with a
    // length of 10, a write at 64 zeroes bytes 10..63 of the cache.
    if (start > block_length_) {
        std::fill(block_.begin() + static_cast<std::ptrdiff_t>(block_length_),
                  block_.begin() + static_cast<std::ptrdiff_t>(start), 0);
    }
    // Only the part inside the block is cached; a write running past the block's end makes the
    // whole block count as held by the file.
    const std::size_t in_block = std::min(bytes.size(), block_.size() - start);
    std::copy_n(bytes.begin(), in_block, block_.begin() + static_cast<std::ptrdiff_t>(start));
    block_length_ = std::max(block_length_, start + in_block);
    if (in_block < bytes.size()) {
        block_length_ = block_.size();
    }
}

void StationMailbox::mark_served() {
    write_byte(mailbox::request_length, 0);
}

void StationMailbox::write_reply(ErrorCode error, std::span<const std::uint8_t> own_bytes) {
    write_reply(to_byte(error), own_bytes);
}

void StationMailbox::write_reply(std::uint8_t error, std::span<const std::uint8_t> own_bytes) {
    std::array<std::uint8_t, mailbox::data - mailbox::reply> area{};
    // Own bytes are cut to max_own_size, and only the count, the error and the own bytes are
    // written; the rest of the zero-filled area is not written.
    const std::size_t own = std::min(own_bytes.size(), reply::max_own_size);
    area[0] = reply::count_for(own);
    area[mailbox::reply_error - mailbox::reply] = error;
    const std::size_t own_at = reply::own - mailbox::reply;
    std::copy_n(own_bytes.begin(), own, area.begin() + static_cast<std::ptrdiff_t>(own_at));
    write_bytes(mailbox::reply, std::span(area.data(), own_at + own));
}

bool StationMailbox::write_data(std::uint64_t position, std::span<const std::uint8_t> bytes) {
    const std::uint64_t offset = mailbox::data + position;
    // Refused, the mailbox keeps its length: nothing of the data stays for the station to take.
    if (!write_whole(file_, offset, bytes)) {
        return false;
    }
    // Only a write the host took is mirrored into the cache.
    note_write(offset, bytes);
    return true;
}

void StationMailbox::read_data(std::uint64_t position, std::span<std::uint8_t> out) {
    file_.read_at_padded(mailbox::data + position, out);
}

}  // namespace quorvel
