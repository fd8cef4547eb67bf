#include "server/config_file.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace quorvel {

namespace {

// fgets with a 260-byte buffer: at most 259 characters, stopping after a line end.
bool read_line(std::FILE* file, std::string& directory) {
    char buffer[max_directory_length + 1];
    if (std::fgets(buffer, sizeof buffer, file) == nullptr) {
        return false;
    }
    std::string line(buffer, std::strlen(buffer));
    if (!line.empty()) {
        line.pop_back();
    }
    directory = line;
    return true;
}

}  // namespace

void read_config_file(const std::string& path, ServerConfig& config) {
    std::FILE* file = std::fopen(path.c_str(), "r");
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
    std::FILE* file = std::fopen(temporary_path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fputs(config.system_directory.c_str(), file) >= 0 &&
                   std::fputc('\n', file) != EOF &&
                   std::fputs(config.work_directory.c_str(), file) >= 0 &&
                   std::fputc('\n', file) != EOF && std::fflush(file) == 0;
#ifndef _WIN32
    written = written && ::fsync(::fileno(file)) == 0;
#endif
    written = std::fclose(file) == 0 && written;
    std::error_code error;
    if (written) {
        std::filesystem::rename(temporary_path, final_path, error);
    }
    if (!written || error) {
        std::filesystem::remove(temporary_path, error);
        return false;
    }
    return true;
}

ServerConfig load_start_up_config() {
    std::error_code error;
    std::string start_directory = std::filesystem::current_path(error).string();
    if (error) {
        start_directory.clear();
    }
    ServerConfig config = default_config(start_directory);
    read_config_file(path_in_start_directory(config, config_file_name), config);
    return config;
}

}  // namespace quorvel
