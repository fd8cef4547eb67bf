// Commands the operator is told to type or copy: the programs' names as this host runs them, and
// each argument written so that the shell passes it whole ("C:\Mes Documents\Élèves" in
// quotes on Windows, '/srv/nr/mes fichiers' on POSIX).
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

#ifdef _WIN32
// The Start-menu program: the window, which the tools' hints name for a server.
inline constexpr std::string_view server_program_name = "quorvel.exe";
inline constexpr std::string_view disk_tool_name = "quorvel-disk.exe";
inline constexpr std::string_view station_tool_name = "quorvel-station.exe";
#else
inline constexpr std::string_view server_program_name = "quorvel-console";
inline constexpr std::string_view disk_tool_name = "quorvel-disk";
inline constexpr std::string_view station_tool_name = "quorvel-station";
#endif

// An argument as it is typed: unchanged when the shell keeps it whole, else quoted (Windows: in
// double quotes, backslashes before the closing quote doubled; POSIX: in single quotes, a single
// quote written '\'').
inline std::string command_argument(std::string_view text) {
#ifdef _WIN32
    // cmd.exe and the program's own splitting of its command line both keep a quoted argument
    // whole. A path holds no double quote.
    constexpr std::string_view splits = " \t&()[]{}^=;!'+,`~%";
    if (!text.empty() && text.find_first_of(splits) == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"" + std::string(text);
    const std::size_t last = quoted.find_last_not_of('\\');
    quoted.append(quoted.size() - 1 - last, '\\');  // "C:\a b\" as "C:\a b\\"
    return quoted + "\"";
#else
    const auto safe = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               (c >= '0' && c <= '9') ||
               std::string_view("_-./:=@%+,").find(c) != std::string_view::npos;
    };
    bool plain = !text.empty();
    for (const char c : text) {
        plain = plain && safe(c);
    }
    if (plain) {
        return std::string(text);
    }
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
#endif
}

}  // namespace quorvel
