// How a hint names a program to type: by its bare name where the shell finds it on PATH, else by
// its full path (quoted when the shell would split it), so that a command copied from the zip's
// folder, or from an install without the PATH option, runs as it stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The command that starts program_file (a file name, "quorvel-disk.exe" on Windows): bare (the
// name to type, program_file itself when empty) when a folder of path_folders holds it; else its
// full path as a command argument when program_folder (a folder, with or without a final
// separator) holds it; else bare.
std::string program_command(std::string_view program_file,
                            const std::vector<std::string>& path_folders,
                            const std::optional<std::string>& program_folder,
                            std::string_view bare = {});

// The same for this process: PATH's folders and the folder of the running program.
std::string program_command(std::string_view program_file, std::string_view bare = {});

// The folders of PATH, in order, as UTF-8 text (empty entries left out).
std::vector<std::string> search_path_folders();

// The folder that holds the running program's file; nullopt when the host does not say.
std::optional<std::string> running_program_folder();

}  // namespace quorvel
