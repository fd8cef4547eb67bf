/*
 * Unpacks a floppy image into a unit directory as emulated disk files, each a 128-byte header
 * followed by its data. All names are checked first: each must make a usable host name, differ
 * from the others ignoring case, and find an existing entry only when force is set and that entry
 * is not a directory. Only then are the files written, into a fresh hidden folder inside the
 * directory, and renamed one by one into the directory. A write failure leaves the directory as it
 * was; the staging folder is removed on every path after it is made.
 */
#include "image/disk_import.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <system_error>

#include "protocol/byte_order.hpp"
#include "text/path_text.hpp"
#include "text/station_text.hpp"

namespace quorvel::image {

namespace fs = std::filesystem;

namespace {

// Only A to Z are lowered; other bytes stay, so names are compared ignoring case for ASCII letters
// only.
std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// A new, empty folder inside directory for the files of one import.
Result<fs::path> make_staging_folder(const fs::path& directory) {
    std::random_device seed;
    std::mt19937 generator(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The suffix has at most eight digits; a name already taken just costs another of the 100
        // attempts.
        const fs::path folder =
            directory / (".quorvel-import-" + std::to_string(generator() % 100000000U));
        std::error_code error;
        // Returning false with no error means the folder already exists, so another name is tried.
        if (fs::create_directory(folder, error)) {
            return folder;
        }
        if (error) {
            return Error{path_text(folder) + ": cannot create: " + error.message()};
        }
    }
    return Error{path_text(directory) + ": cannot create a temporary folder"};
}

Status write_disk_file(const fs::path& path, const ThomsonFile& file) {
    const auto head = disk_file_header(file.type, file.flag, file.data.size());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()),
              static_cast<std::streamsize>(head.size()));
    out.write(reinterpret_cast<const char*>(file.data.data()),
              static_cast<std::streamsize>(file.data.size()));
    out.close();
    if (!out) {
        return Error{path_text(path) + ": cannot write"};
    }
    return Done{};
}

}  // namespace

std::array<std::uint8_t, header::size> disk_file_header(std::uint8_t type, std::uint8_t mode,
                                                        std::size_t data_length) {
    std::array<std::uint8_t, header::size> bytes{};
    std::copy(header::magic_and_blank.begin(), header::magic_and_blank.end(),
              bytes.begin() + header::magic);
    bytes[header::nature] = header::created_nature;
    bytes[header::type] = type;
    bytes[header::mode] = mode;
    // The end position counts the header: 500 data bytes give 628.
    write_le24(bytes, header::end_position, static_cast<std::uint32_t>(header::size + data_length));
    return bytes;
}

// Refuses empty, "." and "..", any / or \, control bytes and DEL. Bytes of 0x80 and above pass.
bool is_safe_host_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
    });
}

Result<std::vector<std::string>> import_image(const fs::path& image, const fs::path& directory,
                                              const ImportOptions& options) {
    auto side = read_image_file(image, options.read);
    if (!side) {
        return side.error();
    }
    const std::vector<ThomsonFile>& files = side.value().files;

    // Host names: safe, distinct ignoring case (the server finds files ignoring case).
    std::map<std::string, std::string> seen;
    // Runs over every name before anything is created, so a bad image changes nothing on the host.
    for (const ThomsonFile& file : files) {
        const std::string name = file.host_name();
        if (!is_safe_host_name(name)) {
            return Error{path_text(image) + ": file name \"" + station_text(name) +
                         "\" cannot be a host file"};
        }
        // "A.BAS" and "a.bas" both give key "a.bas", so the second one fails.
        if (!seen.emplace(lower_ascii(name), name).second) {
            return Error{path_text(image) + ": two files named " + station_text(name)};
        }
    }

    std::error_code error;
    fs::create_directories(directory, error);
    // create_directories succeeds on an existing path, so is_directory catches a file that stands
    // under that name.
    if (error || !fs::is_directory(directory, error)) {
        return Error{path_text(directory) + ": not a directory"};
    }
    // Where each file goes: an existing file of the same name (ignoring case) is refused, or
    // overwritten under its own name with force.
    std::map<std::string, std::string> existing;
    for (fs::directory_iterator it(directory, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        // Of two entries that differ only in case, the first one listed keeps the key.
        existing.emplace(lower_ascii(path_text(it->path().filename())),
                         path_text(it->path().filename()));
    }
    if (error) {
        return Error{path_text(directory) + ": cannot list: " + error.message()};
    }
    std::vector<std::string> targets;
    for (const ThomsonFile& file : files) {
        const std::string name = file.host_name();
        const auto found = existing.find(lower_ascii(name));
        if (found == existing.end()) {
            targets.push_back(name);
            continue;
        }
        if (!options.force) {
            return Error{path_text(directory / found->second) +
                         ": already exists (--force overwrites)"};
        }
        if (fs::is_directory(directory / found->second, error)) {
            return Error{path_text(directory / found->second) + ": is a directory"};
        }
        // With force, the existing entry's own spelling is the target, so its case on the host is
        // kept. targets[i] belongs to files[i].
        targets.push_back(found->second);
    }

    auto staging = make_staging_folder(directory);
    if (!staging) {
        return staging.error();
    }
    const fs::path& folder = staging.value();
    // Every file is written before any is moved. If one fails, the whole staging folder goes and
    // the directory is untouched.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (auto written = write_disk_file(folder / targets[i], files[i]); !written) {
            fs::remove_all(folder, error);
            return written.error();
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        // rename replaces an existing file of that name. Files moved before a failing rename stay
        // in the directory.
        fs::rename(folder / targets[i], directory / targets[i], error);
        if (error) {
            const std::string message =
                path_text(directory / targets[i]) + ": cannot move into place: " + error.message();
            fs::remove_all(folder, error);
            return Error{message};
        }
    }
    // The folder is empty once every file has moved.
    fs::remove_all(folder, error);
    return targets;
}

}  // namespace quorvel::image
