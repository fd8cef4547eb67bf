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
#include "host/whole_write.hpp"
#include "server/open_failure_notes.hpp"
#include "text/station_text.hpp"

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

// Whether the file at path holds exactly text.
bool holds_exactly(const std::string& path, const std::string& text) {
    const auto file = HostFile::open(path, HostFile::Mode::read);
    if (!file) {
        return false;
    }
    std::vector<std::uint8_t> held(text.size() + 1);
    std::size_t got = 0;
    while (got < held.size()) {
        const std::size_t more = file->read_at(got, std::span(held).subspan(got));
        if (more == 0) {
            break;
        }
        got += more;
    }
    return got == text.size() && std::equal(text.begin(), text.end(), held.begin());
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

ConfigSave write_config_file(const ServerConfig& config) {
    const std::string text =
        config.system_directory + config_line_end + config.work_directory + config_line_end;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const std::string path = path_in_start_directory(config, config_file_name);
    // Nothing to save: a start directory the server may not write (a read-only share) then
    // tells no lost choice.
    if (holds_exactly(path, text)) {
        return ConfigSave{ConfigSave::Outcome::unchanged, {}};
    }
    const FileReplacement replacement = replace_whole(path, bytes);
    ConfigSave save;
    switch (replacement.outcome) {
        case FileReplacement::Outcome::replaced:
            save.outcome = ConfigSave::Outcome::replaced;
            return save;
        case FileReplacement::Outcome::in_place:
            save.outcome = ConfigSave::Outcome::in_place;
            return save;
        case FileReplacement::Outcome::failed:
            break;
    }
    save.outcome = ConfigSave::Outcome::failed;
    if (replacement.target != path) {
        save.why = "lien vers " + host_text(replacement.target) + ": ";
    }
    save.why += replacement.write_failure  ? failure_words(*replacement.write_failure)
                : replacement.open_failure ? failure_words(*replacement.open_failure)
                                           : std::string("erreur du système");
    return save;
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
