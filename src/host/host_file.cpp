/*
 * Holds the transfer loops shared by every host: read_at, write_at and append call the host's
 * read_some, write_some or append_some again on the rest until every byte has moved, one call
 * moves none, or the file is closed. A write that stops early keeps the host's reason through
 * write_failed. A short read is not an error.
 */
#include "host/host_file.hpp"

#include "host/error_text.hpp"

#include <algorithm>

namespace quorvel {

std::optional<HostFile> HostFile::open(const std::string& path, Mode mode, Links links) {
    OpenFailure ignored;
    return open(path, mode, links, ignored);
}

std::string OpenFailure::system_text() const {
    return system_error == 0 ? std::string() : host_error_text(system_error);
}

std::string WriteFailure::system_text() const {
    return system_error == 0 ? std::string() : host_error_text(system_error);
}

std::size_t HostFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size() && is_open()) {
        const std::size_t got = read_some(offset + done, out.subspan(done));
        if (got == 0) {
            break;  // the end of the file, or a read error: the rest is missing
        }
        done += got;
    }
    return done;
}

void HostFile::read_at_padded(std::uint64_t offset, std::span<std::uint8_t> out) const {
    const std::size_t got = read_at(offset, out);
    // Reading 8 bytes where only 3 remain leaves got at 3 and sets the other 5 bytes to
    // past_end_byte.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), past_end_byte);
}

bool HostFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size() && is_open()) {
        const std::size_t put = write_some(offset + done, data.subspan(done));
        if (put == 0) {
            return write_failed();
        }
        done += put;
    }
    // On a closed file the loop never runs: nonempty data gives false with no reason kept, and
    // empty data gives true.
    return done == data.size();
}

bool HostFile::append(std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size() && is_open()) {
        const std::size_t put = append_some(data.subspan(done));
        if (put == 0) {
            return write_failed();
        }
        done += put;
    }
    return done == data.size();
}

}  // namespace quorvel
