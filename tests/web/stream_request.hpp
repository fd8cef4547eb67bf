// What a page sends to follow the event stream: a WebSocket handshake (the key is the one the
// protocol's own text uses as its example).
#pragma once

#include <string>

namespace quorvel::test {

inline std::string event_stream_request(int port) {
    return "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

}  // namespace quorvel::test
