/*
 * Chooses how a hint writes a program's command. It is the bare name when some PATH folder holds
 * the file; otherwise it is the full path under the running program's folder, normalized and made
 * a command argument; otherwise it is bare. The second overload passes the host's PATH folders and
 * program folder to the first.
 */
#include "host/program_command.hpp"

#include <filesystem>
#include <system_error>

#include "host/host_path.hpp"
#include "text/command_text.hpp"

namespace quorvel {

namespace {

bool holds_file(const std::string& folder, std::string_view file) {
    std::error_code error;
    // An empty folder is skipped, since joining it would look in the current directory. With an
    // error code, is_regular_file gives false on failure instead of throwing.
    return !folder.empty() && std::filesystem::is_regular_file(
                                  host_path(folder) / host_path(std::string(file)), error);
}

}  // namespace

std::string program_command(std::string_view program_file,
                            const std::vector<std::string>& path_folders,
                            const std::optional<std::string>& program_folder,
                            std::string_view bare_command) {
    const std::string bare(bare_command.empty() ? program_file : bare_command);
    // The order of PATH does not matter here: any folder that holds the file gives the bare name.
    for (const std::string& folder : path_folders) {
        if (holds_file(folder, program_file)) {
            return bare;
        }
    }
    if (program_folder && holds_file(*program_folder, program_file)) {
        // In the host's own separators, whichever the folder was written with.
        return command_argument(
            path_text((host_path(*program_folder) / host_path(program_file)).lexically_normal()));
    }
    return bare;
}

std::string program_command(std::string_view program_file, std::string_view bare) {
    return program_command(program_file, search_path_folders(), running_program_folder(), bare);
}

}  // namespace quorvel
