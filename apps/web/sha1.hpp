// SHA-1 of a few bytes: what a WebSocket handshake's accept key is made of (the protocol fixes
// the hash; nothing here relies on it for secrecy).
#pragma once

#include <array>
#include <string_view>

namespace quorvel::web {

std::array<unsigned char, 20> sha1(std::string_view bytes);

}  // namespace quorvel::web
