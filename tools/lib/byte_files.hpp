// Host files as bytes, read no further than a bound, and writes that either replace a file
// completely or leave it as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace quorvel::tools {

using Bytes = std::vector<std::uint8_t>;

// The most a tool reads from one input that is not a regular file (a pipe, standard input).
inline constexpr std::size_t max_stream_input = std::size_t{64} << 20;

// The first bytes of a file and the size of the whole file.
struct FileStart {
    Bytes bytes;             // at most the limit asked for
    std::uint64_t size = 0;  // the whole file
};

// Reads at most `limit` bytes from the start of path ("-" is standard input) and tells the
// whole file's size, so that memory stays bounded whatever the file holds (a sparse file of
// gigabytes costs what its first bytes cost). A regular file's size is its length; a pipe or a
// device is read on to its end, its bytes past the limit counted and dropped, and refused past
// max_stream_input bytes. A failure ToolError names the file when it is missing, is a
// directory or cannot be read.
FileStart read_file_start(const std::filesystem::path& path, std::size_t limit);

// The whole file ("-" is standard input); refused with a failure ToolError that names the file
// and the limit when it holds more than `limit` bytes. `limit_text` says what the limit is
// ("the most a disk file holds").
Bytes read_file_within(const std::filesystem::path& path, std::size_t limit,
                       const std::string& limit_text);

// read_file_within at max_stream_input.
Bytes read_whole_file(const std::filesystem::path& path);

// Writes bytes to path. A regular file (or a new one) is replaced atomically: the bytes go to a
// temporary file in the same directory, which is renamed over it, so that a reader finds the
// old file or the new one, never a part; the new file keeps the old one's permissions. A
// symbolic link is followed and its target written the same way, the link kept. A device or
// a pipe is written through, never replaced. Throws a failure ToolError (and leaves a regular
// file untouched) when any step fails, and for a directory.
void write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// write_file_atomically, or standard output for "-" or an empty path.
void write_output(const std::string& path, std::span<const std::uint8_t> bytes);

// True for the paths write_output sends to standard output.
inline bool is_standard_output(const std::string& path) {
    return path.empty() || path == "-";
}

}  // namespace quorvel::tools
