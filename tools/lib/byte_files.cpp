#include "byte_files.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "host/host_path.hpp"
#include "tool_error.hpp"

namespace quorvel::tools {

namespace fs = std::filesystem;

namespace {

Bytes read_stream(std::istream& in, const std::string& what) {
    Bytes bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (bytes.size() > max_stream_input) {
            throw failure(what + ": more than " + std::to_string(max_stream_input >> 20) +
                          " MiB, more than any disk file holds");
        }
    }
    if (in.bad()) {
        throw failure(what + ": read error");
    }
    return bytes;
}

// Writes into what path names without replacing it: a device or a pipe.
void write_through(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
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
    std::random_device random;
    const fs::path temporary =
        directory / ("." + path_text(path.filename()) + ".tmp" + std::to_string(random()));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw failure(path_text(shown) + ": cannot be written");
        }
    }
    std::error_code error;
    const fs::file_status old = fs::status(path, error);
    if (!error && fs::is_regular_file(old)) {
        fs::permissions(temporary, old.permissions(), error);
    }
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw failure(path_text(shown) + ": cannot be replaced (" + error.message() + ")");
    }
}

}  // namespace

Bytes read_whole_file(const fs::path& path) {
    if (path == "-") {
        return read_stream(std::cin, "standard input");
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
    if (!fs::is_regular_file(status)) {
        return read_stream(in, path_text(path));
    }
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw failure(path_text(path) + ": read error");
    }
    return bytes;
}

void write_file_atomically(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::error_code error;
    fs::path target = path;
    // A link stays a link: what it points to is written.
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        const fs::path resolved = fs::weakly_canonical(path, error);
        if (!error) {
            target = resolved;
        }
    }
    const fs::file_status status = fs::status(target, error);
    if (fs::is_directory(status)) {
        throw failure(path_text(path) + ": is a directory");
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        write_through(target, bytes);
        return;
    }
    replace_regular_file(target, path, bytes);
}

void write_output(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (!is_standard_output(path)) {
        write_file_atomically(host_path(path), bytes);
        return;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        throw failure("cannot write to standard output");
    }
}

}  // namespace quorvel::tools
