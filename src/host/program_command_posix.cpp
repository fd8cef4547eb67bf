// POSIX: PATH's folders are separated by colons; the running program is /proc/self/exe where
// the host has it (Linux).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host/program_command.hpp"

namespace quorvel {

std::vector<std::string> search_path_folders() {
    std::vector<std::string> folders;
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return folders;
    }
    const std::string_view text(path);
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(':', at), text.size());
        if (end > at) {
            folders.emplace_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return folders;
}

std::optional<std::string> running_program_folder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty()) {
        return std::nullopt;
    }
    return program.parent_path().string();
}

}  // namespace quorvel
