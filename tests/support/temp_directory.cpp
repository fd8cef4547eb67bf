#include "support/temp_directory.hpp"
#include "protocol/mailbox_layout.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace quorvel::test {

TempStartDirectory::TempStartDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    std::filesystem::create_directory(path_ / "a");
    std::filesystem::create_directory(path_ / "b");
}

TempStartDirectory::~TempStartDirectory() {
    std::error_code error;
    // Undo any permission changes a test made, so that everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(path_, error);
}

std::filesystem::path TempStartDirectory::mailbox(int station) const {
    return path_ / mailbox_file_name(station);
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

namespace {

void put_padded(Bytes& bytes, std::size_t at, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
    }
}

}  // namespace

Bytes nr3_dat(const std::vector<Application>& applications) {
    Bytes bytes(28 + 44 * applications.size(), 0);
    bytes[27] = static_cast<std::uint8_t>(applications.size());
    for (std::size_t i = 0; i < applications.size(); ++i) {
        const std::size_t at = 28 + 44 * i;
        put_padded(bytes, at, applications[i].signature, 32);
        bytes[at + 32] = applications[i].unit;
        put_padded(bytes, at + 33, applications[i].name, 8);
        put_padded(bytes, at + 41, applications[i].extension, 3);
    }
    return bytes;
}

Bytes disk_file(const Bytes& data, std::uint8_t type, std::uint8_t mode) {
    Bytes bytes(128, 0);
    const std::string magic = "*NRUSTL*        ";
    std::copy(magic.begin(), magic.end(), bytes.begin());
    bytes[16] = 1;
    bytes[17] = type;
    bytes[18] = mode;
    const std::size_t end = 128 + data.size();
    bytes[19] = static_cast<std::uint8_t>(end);
    bytes[20] = static_cast<std::uint8_t>(end >> 8);
    bytes[21] = static_cast<std::uint8_t>(end >> 16);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

Bytes request(std::uint8_t network_code, std::uint8_t application_code, std::size_t size,
              std::uint8_t length) {
    Bytes bytes(std::max<std::size_t>(size, 4), 0);
    bytes[0] = length;
    bytes[1] = 0;
    bytes[2] = network_code;
    bytes[3] = application_code;
    bytes.resize(size);
    return bytes;
}

void set_descriptor(Bytes& request, std::uint8_t unit, const std::string& name,
                    const std::string& extension) {
    if (request.size() < 23) {
        request.resize(23, 0);
    }
    request[11] = unit;
    put_padded(request, 12, name, 8);
    put_padded(request, 20, extension, 3);
}

}  // namespace quorvel::test
