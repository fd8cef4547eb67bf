// quorvel.ini: two text lines, the system directory then the work directory.
#pragma once

#include <string>

#include "exchange/server_config.hpp"

namespace quorvel {

inline constexpr const char* config_file_name = "quorvel.ini";

// The line end written: the one the host's own text editor expects.
#ifdef _WIN32
inline constexpr const char* config_line_end = "\r\n";
#else
inline constexpr const char* config_line_end = "\n";
#endif

// Overrides the unit directories of config from the configuration file at path. A leading
// UTF-8 byte order mark is skipped. A line ends at its line end, whatever its length; the line
// end (LF or CR LF; a CR alone at the end of the file) is removed, and nothing else: a last line
// without line end keeps all its characters. A line that is not UTF-8 is read in the host's
// ANSI code page on Windows. A directory read ends with a path separator (one is added if it
// lacks it). A missing file, one that is not a regular file (never waited on: a FIFO is
// refused), or a missing line leaves the default.
void read_config_file(const std::string& path, ServerConfig& config);

struct ConfigSave {
    enum class Outcome {
        replaced,  // written to a temporary file, then renamed over quorvel.ini
        // The start directory takes no new file, or the new file could not keep the owner of
        // quorvel.ini: quorvel.ini itself was rewritten, its space taken first.
        in_place,
        failed,     // nothing was written; any former file is as it was, byte for byte
        unchanged,  // quorvel.ini already held these bytes: nothing was written
    };
    Outcome outcome = Outcome::failed;
    // Why it failed, for the operator: "disque plein: No space left on device", "lien vers
    // /dev/null: pas un fichier ordinaire".
    std::string why;
};

// Writes the two unit directories, each followed by config_line_end, into quorvel.ini in the start
// directory, whole or not at all (host/whole_write.hpp): a quorvel.ini that is a symbolic link is
// written through only to a regular file, which keeps its owner and access rights; a link to
// anything else (a device, a folder) or to nothing is refused.
ConfigSave write_config_file(const ServerConfig& config);

// The operator's notice when the configuration could not be saved, followed by why in
// parentheses.
inline constexpr const char* config_not_saved_text =
    "ERREUR: quorvel.ini n'a pas pu être enregistré, les répertoires choisis sont perdus.";

// The start directory: the process's current directory as text; empty when the host cannot
// give it.
std::string process_start_directory();

// The start directory, the defaults, quorvel.ini. A server reads quorvel.ini only once it holds
// the start directory's lock (ServerRuntime): read before, it may be the file that the server
// closing there is about to replace with the operator's choice.
ServerConfig load_start_up_config();

}  // namespace quorvel
