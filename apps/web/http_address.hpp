// Where the web console listens, from "--http [ADDRESS:]PORT" or QUORVEL_HTTP, and who may ask.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::web {

inline constexpr const char* http_variable = "QUORVEL_HTTP";
inline constexpr const char* token_variable = "QUORVEL_HTTP_TOKEN";
inline constexpr const char* token_file_name = "quorvel-http.token";

struct HttpAddress {
    std::string host;  // "127.0.0.1" when only the port was given; IPv6 without brackets
    int port = 0;      // 0: any free port (tests)
};

// "8080", "0.0.0.0:8080", "[::1]:8080", "localhost:8080"; nullopt when it is none of these.
std::optional<HttpAddress> parse_http_address(std::string_view text);

// The addresses reached from this machine alone: 127.0.0.0/8, ::1 and "localhost". Any other
// address (0.0.0.0, a card's address) needs the token.
bool is_loopback(const std::string& host);

// The address as a browser opens it: "http://127.0.0.1:8080/", "http://[::1]:8080/".
std::string http_url(const std::string& host, int port);

// 32 hexadecimal digits from the host's random source.
std::string new_token();

// Writes token into path, readable and writable by its owner alone (a file already there is
// replaced, a link under the name is not followed). False when it could not be written.
// On Windows the file's access list names its owner alone, not what the folder would give.
bool write_token_file(const std::string& path, const std::string& token);

// The most a token file may hold: a token and its line's end, with room to spare.
inline constexpr std::size_t max_token_file = 256;

// What the token file left by the last start gives.
struct TokenFile {
    std::optional<std::string> token;  // its first line, when the file may be trusted
    std::string refused;  // why a file there is not trusted ("" when taken or when none is there)
};

// The token file at path, trusted only when it is a regular file (a link under the name is not
// followed, nothing waits on a pipe) of at most max_token_file bytes, and on POSIX systems
// owned by the process's user with no access for its group or others.
TokenFile read_token_file(const std::string& path);

// The system's part (http_address_posix.cpp, http_address_win32.cpp): the bytes of the file at
// path, at most limit + 1 of them; nullopt with the reason in refused (empty when there is no
// file) when it is not to be trusted.
std::optional<std::string> token_file_bytes(const std::string& path, std::size_t limit,
                                            std::string& refused);

}  // namespace quorvel::web
