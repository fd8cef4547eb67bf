#include "server/config_file.hpp"

#include <algorithm>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/ansi_text.hpp"
#include "host/host_file.hpp"
#include "host/host_path.hpp"

namespace quorvel {

namespace {

// Two lines is all that is read: this much covers any path the host can name.
constexpr std::size_t read_limit = 1 << 20;

std::string read_text(const HostFile& file) {
    std::string text;
    std::vector<std::uint8_t> block(4096);
    while (text.size() < read_limit) {
        const std::size_t got = file.read_at(text.size(), block);
        if (got == 0) {
            break;
        }
        text.append(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        if (std::count(text.begin(), text.end(), '\n') >= 2) {
            break;
        }
    }
    return text;
}

// The next line of text from position: up to and including its line end, or the rest.
bool next_line(std::string_view text, std::size_t& position, std::string& directory) {
    if (position >= text.size()) {
        return false;
    }
    const std::size_t end = text.find('\n', position);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
    std::string line(text.substr(position, stop - position));
    position = stop;
    // The line end goes (LF, CR LF, or a CR alone at the very end); a last line without one,
    // as a hand-written file often has, keeps every character.
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    directory = as_unit_directory(utf8_from_host_text(line));
    return true;
}

}  // namespace

void read_config_file(const std::string& path, ServerConfig& config) {
    const auto file = HostFile::open(path, HostFile::Mode::read);
    if (!file) {
        return;
    }
    const std::string text = read_text(*file);
    // A byte order mark, as Notepad writes before UTF-8 text, is no part of the path; nor are
    // more of them (a file saved again by a program that adds one), which the server would not
    // write back and so would not read back.
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    std::size_t position = 0;
    while (std::string_view(text).substr(position).starts_with(byte_order_mark)) {
        position += byte_order_mark.size();
    }
    if (next_line(text, position, config.system_directory)) {
        next_line(text, position, config.work_directory);
    }
}

namespace {

// The file that writing quorvel.ini changes: the target of a link, followed to its end.
std::filesystem::path file_to_write(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path target = path;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(target, error)); ++hops) {
        const fs::path next = fs::read_symlink(target, error);
        if (error) {
            break;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

bool replace_atomically(const std::string& final_path, std::span<const std::uint8_t> bytes) {
    const std::string temporary_path = final_path + ".tmp";
    // A leftover of a former run, or anything planted under the name, goes: the file is made
    // anew and never through a link.
    remove_host_file(temporary_path);
    auto file = HostFile::open(temporary_path, HostFile::Mode::create_new);
    if (!file) {
        return false;
    }
    const bool written = file->write_at(0, bytes) && file->sync();
    file->close();
    std::error_code error;
    if (written) {
        std::filesystem::rename(host_path(temporary_path), host_path(final_path), error);
    }
    if (!written || error) {
        remove_host_file(temporary_path);
        return false;
    }
    return true;
}

bool rewrite_in_place(const std::string& path, std::span<const std::uint8_t> bytes) {
    auto file = HostFile::open(path, HostFile::Mode::read_write);
    return file && file->write_at(0, bytes) && file->truncate(bytes.size()) && file->sync();
}

}  // namespace

ConfigSave write_config_file(const ServerConfig& config) {
    const std::string text =
        config.system_directory + config_line_end + config.work_directory + config_line_end;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const std::string target =
        path_text(file_to_write(host_path(path_in_start_directory(config, config_file_name))));
    if (replace_atomically(target, bytes)) {
        return ConfigSave::replaced;
    }
    return rewrite_in_place(target, bytes) ? ConfigSave::in_place : ConfigSave::failed;
}

std::string process_start_directory() {
    std::error_code error;
    std::string start_directory = path_text(std::filesystem::current_path(error));
    if (error) {
        start_directory.clear();
    }
    return start_directory;
}

ServerConfig load_start_up_config() {
    ServerConfig config = default_config(process_start_directory());
    read_config_file(path_in_start_directory(config, config_file_name), config);
    return config;
}

}  // namespace quorvel
