/*
 * Checks the -C directory before any request and builds a hint after a timeout.
 * check_start_directory refuses a path that is not a directory, and a directory holding NR3.DAT
 * with no configuration file, suggesting a parent directory instead. unanswered_hint tries the
 * mailbox access hint first, then whether the configured NR3.DAT can be read, and otherwise asks
 * whether the server runs in that directory.
 */
#include "start_directory.hpp"

#include <filesystem>
#include <fstream>

#include "host/host_path.hpp"
#include "protocol/mailbox_layout.hpp"
#include "server/start_directory.hpp"
#include "text/command_text.hpp"

namespace quorvel::tools {

namespace fs = std::filesystem;

namespace {

// Requires a regular file that also opens for binary reading; a stat error gives false rather than
// throwing.
bool is_readable_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && std::ifstream(path, std::ios::binary).good();
}

}  // namespace

std::string check_start_directory(const std::string& directory) {
    std::error_code error;
    const fs::path path = host_path(directory);
    if (!fs::is_directory(path, error)) {
        return "'" + directory +
               "': no such directory; expected the server's start directory, where " +
               std::string(server_program_name) + " runs";
    }
    // Both spellings are checked because the host file system may tell case apart.
    const bool has_nr3 = fs::exists(path / "NR3.DAT", error) || fs::exists(path / "nr3.dat", error);
    if (has_nr3 && !fs::exists(host_path(config_file_path(directory)), error)) {
        // The path is made absolute and normalised; a trailing slash leaves an empty file name, so
        // one step up names the unit directory, and its parent is the suggested start directory.
        fs::path unit = fs::absolute(path, error).lexically_normal();
        if (unit.filename().empty()) {
            unit = unit.parent_path();  // "demo/a/" as "demo/a"
        }
        return "'" + directory +
               "' holds NR3.DAT and no quorvel.ini: a floppy directory (A:), not a start "
               "directory; give the directory " +
               std::string(server_program_name) + " runs in (perhaps " +
               path_text(unit.parent_path()) + ")";
    }
    return "";
}

std::string unanswered_hint(const std::string& directory, int station) {
    if (auto hint = mailbox_access_hint(
            path_text(host_path(directory) / host_path(mailbox_file_name(station))), directory)) {
        return *hint;
    }
    std::error_code error;
    const ServerConfig config = config_of_start_directory(
        path_text(fs::absolute(host_path(directory), error).lexically_normal()));
    const std::string nr3 = nr3_dat_path_of(config);
    if (!is_readable_file(host_path(nr3))) {
        return "is its NR3.DAT readable? " + nr3 +
               " cannot be read, and the server does not serve without it (restart the server, "
               "or browse A: again, once it can be read)";
    }
    return "is " + std::string(server_program_name) + " running in " + directory +
           "? (its NR3.DAT is readable)";
}

}  // namespace quorvel::tools
