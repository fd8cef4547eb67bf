// Who may ask the web console: the rules every request goes through, in this one place.
//
// - Host: only a name of the console itself (the address given with --http, localhost,
//   127.0.0.1, [::1], with the port; any address in digits when it listens on every address),
//   so that a page of another site whose name was made to point here (DNS rebinding) gets 403.
// - Origin: an API request made by a page of another origin (its Origin header, or a
//   Sec-Fetch-Site other than same-origin or none) gets 403, an event stream included.
// - Token: when there is one, from the HttpOnly cookie the page received at its first load, the
//   Authorization header ("Bearer ...") or the query (?token=..., for the first load and
//   scripts).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http_address.hpp"
#include "http_exchange.hpp"

namespace quorvel::web {

// A token's least length: 128 bits written in hexadecimal.
inline constexpr std::size_t min_token_length = 32;

class RequestGuard {
  public:
    RequestGuard(const HttpAddress& address, int port, std::optional<std::string> token);

    // Exactly one Host header (two, or none, is a malformed request: 400).
    static bool single_host(const HttpRequest& request);
    bool host_allowed(const HttpRequest& request) const;
    // Made by the console's own page, or not by a page at all (curl).
    bool same_origin(const HttpRequest& request) const;
    bool token_given(const HttpRequest& request) const;
    // Whether the query's token (the first load's) is the right one.
    bool query_token_right(const HttpRequest& request) const;

    bool needs_token() const { return token_.has_value(); }
    // The cookie that carries the token ("quorvel_token_PORT": one console per port).
    std::string cookie_name() const;
    // The Set-Cookie value that trades the query's token for the cookie.
    std::string token_cookie() const;

  private:
    std::string name_;  // the --http address as a Host names it ("[::1]", lower case)
    bool any_address_ = false;
    int port_ = 0;
    std::optional<std::string> token_;
};

// Compares in a time that does not depend on where they differ.
bool same_token(std::string_view given, std::string_view expected);

// Whether text can be a token: at least min_token_length characters, printable ASCII, no
// space, quote, comma, semicolon or backslash (it goes into a cookie).
bool valid_token(std::string_view text);

}  // namespace quorvel::web
