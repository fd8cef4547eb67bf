/*
 * RequestGuard decides whether a request may reach the console, from the bound address, its port
 * and an optional token fixed at construction. Its checks each read one HttpRequest and keep no
 * state between calls: the Host header's name and port, the page's origin headers, and the token
 * from cookie, query or Authorization header. The file-local helpers lowercase text and recognise
 * IP literals written in digits.
 */
#include "http_guard.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quorvel::web {

namespace {

// Goes through unsigned char so that bytes above 127 are valid arguments to std::tolower.
std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool ipv4_literal(std::string_view name) {
    int parts = 0;
    while (!name.empty()) {
        const auto dot = name.find('.');
        const std::string_view part = name.substr(0, dot);
        int value = -1;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || error != std::errc() ||
            end != part.data() + part.size() || value > 255) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            break;
        }
        name.remove_prefix(dot + 1);
        // A trailing dot, as in "1.2.3.4.", leaves an empty remainder and is refused.
        if (name.empty()) {
            return false;
        }
    }
    return parts == 4;
}

// Checks only the characters between the brackets, not the address's structure; "[]" fails the
// size test.
bool ipv6_literal(std::string_view name) {
    return name.size() > 2 && name.front() == '[' && name.back() == ']' &&
           std::all_of(name.begin() + 1, name.end() - 1, [](unsigned char c) {
               return std::isxdigit(c) != 0 || c == ':' || c == '.';
           });
}

}  // namespace

// Only a length difference returns early; equal lengths always walk every byte, OR-ing the
// differences together.
bool same_token(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    }
    return difference == 0;
}

bool valid_token(std::string_view text) {
    return text.size() >= min_token_length && std::all_of(text.begin(), text.end(), [](char c) {
               return c > ' ' && c < 0x7f && c != '"' && c != ',' && c != ';' && c != '\\';
           });
}

RequestGuard::RequestGuard(const HttpAddress& address, int port, std::optional<std::string> token)
    : port_(port), token_(std::move(token)) {
    // A colon marks an IPv6 host, bracketed as a Host header writes it: "::1" becomes "[::1]".
    const bool v6 = address.host.find(':') != std::string::npos;
    name_ = lower(v6 ? "[" + address.host + "]" : address.host);
    any_address_ = address.host == "0.0.0.0" || address.host == "::";
}

bool RequestGuard::single_host(const HttpRequest& request) {
    // Two Host headers name two sites: which one the request is for is anybody's guess.
    return request.headers.count("Host") == 1 && request.repeated.count("Host") == 0;
}

bool RequestGuard::host_allowed(const HttpRequest& request) const {
    const std::string host = lower(request.header("Host"));
    std::string_view name = host;
    // A Host without a port means 80, so a console on any other port refuses it.
    int port = 80;
    // The port follows the last colon after the name (an IPv6 address is in brackets).
    const auto close = host.rfind(']');
    const auto colon = host.rfind(':');
    // For "[::1]:8080" the last ']' is at 4 and the last ':' at 5, giving name "[::1]" and port
    // 8080; for "[::1]" the colon at 3 lies before the bracket, so there is no port.
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        name = std::string_view(host).substr(0, colon);
        const std::string_view digits = std::string_view(host).substr(colon + 1);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
            return false;
        }
    }
    if (port != port_ || name.empty()) {
        return false;
    }
    if (name == "localhost" || name == "127.0.0.1" || name == "[::1]" || name == name_) {
        return true;
    }
    // Listening on every address: the machine's addresses, written in digits (a name could
    // be anybody's).
    return any_address_ && (ipv4_literal(name) || ipv6_literal(name));
}

bool RequestGuard::same_origin(const HttpRequest& request) const {
    const std::string site = lower(request.header("Sec-Fetch-Site"));
    // A missing Sec-Fetch-Site header passes; only another value refuses.
    if (!site.empty() && site != "same-origin" && site != "none") {
        return false;
    }
    const auto origin = request.headers.find("Origin");
    return origin == request.headers.end() ||
           lower(origin->second) == "http://" + lower(request.header("Host"));
}

bool RequestGuard::query_token_right(const HttpRequest& request) const {
    const std::string* given = request.parameter("token");
    return token_ && given != nullptr && same_token(*given, *token_);
}

bool RequestGuard::token_given(const HttpRequest& request) const {
    // Without a configured token, every request passes this check.
    if (!token_) {
        return true;
    }
    if (const auto cookie = request.cookies.find(cookie_name());
        cookie != request.cookies.end() && same_token(cookie->second, *token_)) {
        return true;
    }
    if (query_token_right(request)) {
        return true;
    }
    // The scheme's name is not case-sensitive.
    const std::string header = request.header("Authorization");
    constexpr std::string_view bearer = "bearer ";
    // The second test runs only when the header holds at least the seven prefix characters, so its
    // substr stays in range.
    return lower(header.substr(0, bearer.size())) == bearer &&
           same_token(std::string_view(header).substr(bearer.size()), *token_);
}

std::string RequestGuard::cookie_name() const {
    // The port in the name keeps consoles on different ports from reading each other's cookies.
    return "quorvel_token_" + std::to_string(port_);
}

std::string RequestGuard::token_cookie() const {
    return cookie_name() + "=" + token_.value_or("") + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace quorvel::web
