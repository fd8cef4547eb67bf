// The little of the WebSocket protocol the event stream speaks: the handshake's accept key, the
// server's text, ping and close frames (never masked, never fragmented), and a client's frames
// read only far enough to see it close (the page sends nothing else; a client's other frames
// are skipped, their payload never kept).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::web {

// The version of the protocol a handshake must ask for (Sec-WebSocket-Version).
inline constexpr std::string_view websocket_version = "13";

// Whether key (Sec-WebSocket-Key) is what a client sends: 16 bytes in base64.
bool websocket_key_valid(std::string_view key);

// What a request's headers ask: no WebSocket (Upgrade and Connection do not both name it), a
// malformed handshake (another version, a bad key), or one to answer.
enum class WebSocketHandshake { not_asked, malformed, valid };
WebSocketHandshake websocket_handshake(std::string_view upgrade, std::string_view connection,
                                       std::string_view version, std::string_view key);
// The Sec-WebSocket-Accept answering key.
std::string websocket_accept(std::string_view key);

std::string websocket_text_frame(std::string_view text);
std::string websocket_ping_frame();
// A close frame with its status code.
std::string websocket_close_frame(std::uint16_t code);
inline constexpr std::uint16_t websocket_normal_close = 1000;
inline constexpr std::uint16_t websocket_going_away = 1001;

// Follows the frames a client sends, across reads of any size.
class ClientFrames {
  public:
    // Takes the next bytes read; true once the client has begun a close frame.
    bool take(const char* bytes, std::size_t size);

  private:
    // A frame's head: 2 bytes, up to 8 of length, 4 of mask.
    static constexpr std::size_t max_head = 14;
    unsigned char head_[max_head] = {};
    std::size_t head_size_ = 0;
    std::uint64_t payload_left_ = 0;
    bool closed_ = false;
};

}  // namespace quorvel::web
