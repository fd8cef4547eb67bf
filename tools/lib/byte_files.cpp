/*
 * Reads host files up to a caller's bound and writes files either by replacement or straight
 * through. read_file_start is the base read: a regular file's size comes from the filesystem and
 * only its first bytes are read, while standard input, pipes and devices go through read_stream,
 * which counts every byte. read_file_within and read_whole_file add a refusal when the whole input
 * exceeds the bound. write_file_atomically resolves a symbolic link, writes other targets that are
 * not regular files straight through, and replaces regular or new files via a temporary file and a
 * rename. write_output adds standard output for "-" or an empty path.
 */
#include "byte_files.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <system_error>

#include "host/host_path.hpp"
#include "tool_error.hpp"

namespace quorvel::tools {

namespace fs = std::filesystem;

namespace {

// Keeps the first `limit` bytes of a stream and counts the rest, up to max_stream_input.
FileStart read_stream(std::istream& in, std::size_t limit, const std::string& what) {
    FileStart start;
    char buffer[65536];
    // The gcount test keeps the final short chunk, whose read sets failbit and so returns false.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const auto count = static_cast<std::size_t>(in.gcount());
        // kept never exceeds the room left, so the subtraction cannot underflow; once the limit is
        // reached kept is 0, and chunks are only counted.
        const std::size_t kept = std::min(count, limit - start.bytes.size());
        start.bytes.insert(start.bytes.end(), buffer, buffer + kept);
        start.size += count;
        // The check runs after each chunk, so a stream is refused soon after it passes
        // max_stream_input; >> 20 gives that limit in MiB, 64 here.
        if (start.size > max_stream_input) {
            throw failure(what + ": more than " + std::to_string(max_stream_input >> 20) +
                          " MiB, more than any disk file holds");
        }
    }
    // End of input only sets eofbit and failbit; badbit marks a real read error.
    if (in.bad()) {
        throw failure(what + ": read error");
    }
    return start;
}

// "12,345,678": sizes in messages.
std::string grouped(std::uint64_t number) {
    // Commas go in from the right every three digits: 1234567 becomes 1234,567 and then 1,234,567.
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

// Writes into what path names without replacing it: a device or a pipe.
void write_through(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes a failed final flush count as a write failure.
    out.close();
    if (!out) {
        throw failure(path_text(path) + ": cannot be written");
    }
}

void replace_regular_file(const fs::path& path, const fs::path& shown,
                          std::span<const std::uint8_t> bytes) {
    fs::path directory = path.parent_path();
    if (directory.empty()) {
        directory = ".";
    }
    // The temporary file sits in the target's directory so that the rename stays on one
    // filesystem; the random suffix keeps concurrent writers apart.
    std::random_device random;
    const fs::path temporary =
        directory / ("." + path_text(path.filename()) + ".tmp" + std::to_string(random()));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        // On a failed write the temporary is removed, and the target is never touched.
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw failure(path_text(shown) + ": cannot be written");
        }
    }
    std::error_code error;
    // An existing regular file's permissions are copied to the temporary; a new file keeps the
    // temporary's default permissions.
    const fs::file_status old = fs::status(path, error);
    if (!error && fs::is_regular_file(old)) {
        fs::permissions(temporary, old.permissions(), error);
    }
    // rename replaces the target in one step, so a reader sees the old file or the new one.
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw failure(path_text(shown) + ": cannot be replaced (" + error.message() + ")");
    }
}

}  // namespace

FileStart read_file_start(const fs::path& path, std::size_t limit) {
    if (path == "-") {
        return read_stream(std::cin, limit, "standard input");
    }
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        throw failure(path_text(path) + ": no such file");
    }
    if (fs::is_directory(status)) {
        throw failure(path_text(path) + ": is a directory, not a file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw failure(path_text(path) + ": cannot be read");
    }
    // A file that is not regular has no usable size, so it is measured by reading it to the end.
    if (!fs::is_regular_file(status)) {
        return read_stream(in, limit, path_text(path));
    }
    FileStart start;
    start.size = fs::file_size(path, error);
    if (error) {
        throw failure(path_text(path) + ": cannot be read (" + error.message() + ")");
    }
    // Only min(size, limit) bytes are allocated, so a huge sparse file costs no more than the
    // limit.
    start.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(start.size, limit)));
    in.read(reinterpret_cast<char*>(start.bytes.data()),
            static_cast<std::streamsize>(start.bytes.size()));
    if (in.bad()) {
        throw failure(path_text(path) + ": read error");
    }
    // A file that shrank since its size was taken: what is there.
    start.bytes.resize(static_cast<std::size_t>(in.gcount()));
    return start;
}

Bytes read_file_within(const fs::path& path, std::size_t limit, const std::string& limit_text) {
    FileStart start = read_file_start(path, limit);
    // The whole file's size is compared, not the bytes kept, so a file one byte past the limit is
    // refused.
    if (start.size > limit) {
        const std::string name = path == "-" ? "standard input" : path_text(path);
        throw failure(name + ": " + grouped(start.size) + " bytes, more than " + grouped(limit) +
                      " (" + limit_text + ")");
    }
    return std::move(start.bytes);
}

Bytes read_whole_file(const fs::path& path) {
    return read_file_within(path, max_stream_input, "the most a tool reads from one file");
}

void write_file_atomically(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::error_code error;
    fs::path target = path;
    // A link stays a link: what it points to is written.
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        // If resolution fails, the link path itself is used.
        const fs::path resolved = fs::weakly_canonical(path, error);
        if (!error) {
            target = resolved;
        }
    }
    const fs::file_status status = fs::status(target, error);
    if (fs::is_directory(status)) {
        throw failure(path_text(path) + ": is a directory");
    }
    // A device or pipe is written through, since renaming over it would replace the node instead
    // of feeding it.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        write_through(target, bytes);
        return;
    }
    // path is passed for messages, so errors name what the user gave rather than the resolved
    // target.
    replace_regular_file(target, path, bytes);
}

void write_output(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (!is_standard_output(path)) {
        write_file_atomically(host_path(path), bytes);
        return;
    }
    // A short fwrite and a failed flush both count as failure, so output lost on a closed pipe is
    // reported.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        throw failure("cannot write to standard output");
    }
}

}  // namespace quorvel::tools
