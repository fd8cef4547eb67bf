/*
 * Provides the file-system fixtures the tests share. A randomly named scratch directory is created
 * on construction and deleted on destruction, with everything in it. A start directory holds a/
 * and b/ inside one of these. Other helpers read and write whole files, set a file's modification
 * time, ask the host for a size or local calendar fields, and build NR3.DAT tables and emulated
 * disk files byte by byte; the host-specific parts sit behind _WIN32, and the time, size and
 * calendar helpers throw std::runtime_error when the host call fails.
 */
#include "support/temp_directory.hpp"
#include "protocol/byte_order.hpp"
#include "protocol/disk_file_layout.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/nr3_layout.hpp"
#include "protocol/request_layout.hpp"

#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <utime.h>
#endif

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace quorvel::test {

TempDirectory::TempDirectory() {
    // A fresh directory of a random name, made by this process only (create_directory is false
    // when the name is taken).
    std::random_device seed;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false both when the name is taken and, with error set, when
    // creation fails, so either case just tries another name; after 100 misses the constructor
    // throws.
    for (int attempt = 0; path_.empty(); ++attempt) {
        if (attempt == 100) {
            throw std::runtime_error("no temporary start directory");
        }
        const auto candidate = base / ("quorvel-" + std::to_string(seed() % 1000000000u));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
        }
    }
}

TempDirectory::~TempDirectory() {
    std::error_code error;
    // Undo any permission changes a test made, so that everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Permissions are added to each entry before increment runs, so when the iterator then
        // descends into a directory a test made unreadable, it can open it; error codes keep the
        // destructor from throwing.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(path_, error);
}

TempStartDirectory::TempStartDirectory() {
    // The constructor body runs after directory_ is fully built, so if either of these throwing
    // calls fails, the member's destructor still removes the directory.
    std::filesystem::create_directory(path() / "a");
    std::filesystem::create_directory(path() / "b");
}

std::filesystem::path TempStartDirectory::mailbox(int station) const {
    return path() / mailbox_file_name(station);
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty Bytes rather than throwing.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    // Binary mode keeps text as given, so the "\r\n" of ini_line_end on Windows is not turned into
    // "\r\r\n".
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void set_modified_time(const std::filesystem::path& path, std::time_t when) {
#ifdef _WIN32
    // Opened as itself, so that a directory's time is set too.
    const HANDLE handle = ::CreateFileW(
        path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // FILETIME counts 100-nanosecond units, hence seconds times 10,000,000 plus a fixed offset;
    // the result is split into low and high 32-bit halves.
    const auto ticks = static_cast<std::uint64_t>(when) * 10'000'000u + 116'444'736'000'000'000u;
    FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    // Sets both the last-access and last-write times to when, as utime does below; the handle is
    // closed before any throw.
    const int status =
        handle != INVALID_HANDLE_VALUE && ::SetFileTime(handle, nullptr, &time, &time) ? 0 : -1;
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
    }
#else
    const utimbuf times{when, when};
    const int status = ::utime(path.c_str(), &times);
#endif
    if (status != 0) {
        throw std::runtime_error("cannot set the time of " + path.string());
    }
}

std::uint64_t host_reported_size(const std::filesystem::path& path) {
#ifdef _WIN32
    struct _stat64 status {};
    const int result = ::_wstat64(path.c_str(), &status);
#else
    struct stat status {};
    const int result = ::stat(path.c_str(), &status);
#endif
    if (result != 0) {
        throw std::runtime_error("cannot stat " + path.string());
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::tm local_fields(std::time_t when) {
    std::tm fields{};
#ifdef _WIN32
    const bool converted = ::localtime_s(&fields, &when) == 0;
#else
    const bool converted = ::localtime_r(&when, &fields) != nullptr;
#endif
    if (!converted) {
        throw std::runtime_error("no local time");
    }
    return fields;
}

namespace {

// Writes exactly width bytes: longer text is cut and shorter text is padded with spaces, so "X" in
// a width of 4 becomes X and three spaces; bytes must already reach at + width.
void put_padded(Bytes& bytes, std::size_t at, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
    }
}

}  // namespace

Bytes nr3_dat(const std::vector<Application>& applications) {
    // Every byte starts as zero; the count byte keeps only the low 8 bits of applications.size().
    Bytes bytes(nr3::entries_offset + nr3::entry_size * applications.size(), 0);
    bytes[nr3::count_offset] = static_cast<std::uint8_t>(applications.size());
    for (std::size_t i = 0; i < applications.size(); ++i) {
        const std::size_t at = nr3::entries_offset + nr3::entry_size * i;
        put_padded(bytes, at, applications[i].signature, nr3::signature_size);
        const std::size_t boot = at + nr3::signature_size;
        bytes[boot] = applications[i].unit;
        put_padded(bytes, boot + 1, applications[i].name, descriptor::name_size);
        put_padded(bytes, boot + 1 + descriptor::name_size, applications[i].extension,
                   descriptor::extension_size);
    }
    return bytes;
}

Bytes disk_file(const Bytes& data, std::uint8_t type, std::uint8_t mode) {
    Bytes bytes(header::size, 0);
    std::copy(header::magic_and_blank.begin(), header::magic_and_blank.end(), bytes.begin());
    bytes[header::nature] = header::created_nature;
    bytes[header::type] = type;
    bytes[header::mode] = mode;
    // The end position includes the header, so ten data bytes give header::size + 10.
    const std::size_t end = header::size + data.size();
    write_le24(bytes, header::end_position, static_cast<std::uint32_t>(end));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

}  // namespace quorvel::test
