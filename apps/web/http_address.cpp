/*
 * Parses the web console's listening address, writes it as a browser URL, makes access tokens and
 * reads the token file, leaving the system-specific checks of that file to token_file_bytes.
 */
#include "http_address.hpp"

#include <charconv>
#include <cstdio>
#include <random>

namespace quorvel::web {

namespace {

std::optional<int> parse_port(std::string_view text) {
    int port = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // Empty text, trailing characters, a negative number or one above 65535 all fail: "", "80x",
    // "-1" and "65536" give nullopt.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 0 ||
        port > 65535) {
        return std::nullopt;
    }
    return port;
}

}  // namespace

std::optional<HttpAddress> parse_http_address(std::string_view text) {
    HttpAddress address;
    std::string_view port = text;
    if (!text.empty() && text.front() == '[') {
        // A bracketed host must be followed directly by "]:", so "[::1]" alone and "[]:80" are
        // refused, while "[::1]:8080" gives host ::1 and port 8080.
        const auto close = text.find("]:");
        if (close == std::string_view::npos || close == 1) {
            return std::nullopt;
        }
        address.host = std::string(text.substr(1, close - 1));
        port = text.substr(close + 2);
    } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        address.host = std::string(text.substr(0, colon));
        port = text.substr(colon + 1);
        if (address.host.empty() || address.host.find(':') != std::string::npos) {
            return std::nullopt;  // an IPv6 address goes between brackets
        }
    } else {
        address.host = "127.0.0.1";
    }
    const auto number = parse_port(port);
    if (!number) {
        return std::nullopt;
    }
    address.port = *number;
    return address;
}

bool is_loopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

std::string http_url(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

std::string new_token() {
    std::random_device source;
    std::string token;
    // Four 32-bit draws of eight hex digits each make the 32 digits.
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
        token += part;
    }
    return token;
}

TokenFile read_token_file(const std::string& path) {
    TokenFile result;
    const auto bytes = token_file_bytes(path, max_token_file, result.refused);
    if (!bytes) {
        return result;
    }
    // token_file_bytes reads up to one byte beyond the limit, so a size above max_token_file shows
    // that the file is larger than allowed.
    if (bytes->size() > max_token_file) {
        result.refused = "plus de " + std::to_string(max_token_file) + " octets";
        return result;
    }
    // Only the first line counts, with a Windows line end trimmed: "abc\r\nrest" gives "abc".
    std::string token = bytes->substr(0, bytes->find('\n'));
    if (!token.empty() && token.back() == '\r') {
        token.pop_back();
    }
    result.token = std::move(token);
    return result;
}

}  // namespace quorvel::web
