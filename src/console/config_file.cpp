#include "console/config_file.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/host_path.hpp"

namespace quorvel {

namespace {

// fgets with a 260-byte buffer: at most 259 characters, stopping after a line end. Either line
// end counts as one character: a carriage return before the line feed goes with it, also when
// the read stopped between the two.
bool read_line(std::FILE* file, std::string& directory) {
    char buffer[max_directory_length + 1];
    if (std::fgets(buffer, sizeof buffer, file) == nullptr) {
        return false;
    }
    std::string line(buffer, std::strlen(buffer));
    if (line.ends_with("\r\n")) {
        line.pop_back();
    } else if (line.ends_with('\r')) {
        const int next = std::fgetc(file);  // the line feed is taken with its return
        if (next != '\n' && next != EOF) {
            std::ungetc(next, file);
        }
    }
    if (!line.empty()) {
        line.pop_back();
    }
    directory = line;
    return true;
}

}  // namespace

void read_config_file(const std::string& path, ServerConfig& config) {
    std::FILE* file = open_stream(path, "rb");
    if (file == nullptr) {
        return;
    }
    if (read_line(file, config.system_directory)) {
        read_line(file, config.work_directory);
    }
    std::fclose(file);
}

bool write_config_file(const ServerConfig& config) {
    const std::string final_path = path_in_start_directory(config, config_file_name);
    const std::string temporary_path = final_path + ".tmp";
    std::FILE* file = open_stream(temporary_path, "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fputs(config.system_directory.c_str(), file) >= 0 &&
                   std::fputs(config_line_end, file) >= 0 &&
                   std::fputs(config.work_directory.c_str(), file) >= 0 &&
                   std::fputs(config_line_end, file) >= 0 && flush_to_disk(file);
    written = std::fclose(file) == 0 && written;
    std::error_code error;
    if (written) {
        std::filesystem::rename(host_path(temporary_path), host_path(final_path), error);
    }
    if (!written || error) {
        std::filesystem::remove(host_path(temporary_path), error);
        return false;
    }
    return true;
}

ServerConfig load_start_up_config() {
    std::error_code error;
    std::string start_directory = path_text(std::filesystem::current_path(error));
    if (error) {
        start_directory.clear();
    }
    ServerConfig config = default_config(start_directory);
    read_config_file(path_in_start_directory(config, config_file_name), config);
    return config;
}

}  // namespace quorvel
