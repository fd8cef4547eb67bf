/*
 * Does the server's side of a WebSocket: checks the upgrade request's headers and derives the
 * accept value from the client's key. It also writes the server's frames, each single and
 * unmasked. It reads what a client sends only far enough to pass over each frame and to notice a
 * close. ClientFrames keeps its place between calls, so a frame may arrive split across any number
 * of reads.
 */
#include "websocket.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "sha1.hpp"

namespace quorvel::web {

namespace {

// Appended to a client's key before hashing, the same for every server.
constexpr std::string_view accept_suffix = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr std::string_view base64_digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t key_length = 24;  // 16 bytes in base64, ending "=="

// A frame's first byte: the final-fragment bit and the opcode.
constexpr unsigned char final_fragment = 0x80;
constexpr unsigned char opcode_mask = 0x0F;
constexpr unsigned char opcode_text = 0x1;
constexpr unsigned char opcode_close = 0x8;
constexpr unsigned char opcode_ping = 0x9;
// The second byte: the mask bit and a length of 0 to 125, or 126 (16 bits follow) or 127 (64).
constexpr unsigned char masked_bit = 0x80;
constexpr unsigned char length_mask = 0x7F;
constexpr unsigned char length_16 = 126;
constexpr unsigned char length_64 = 127;
constexpr std::size_t mask_size = 4;

// Standard base64 with padding: each group of up to 3 bytes gives left + 1 digits, and "=" fills
// the rest of its 4. Example: the 20 bytes of a SHA-1 digest make six full groups and one group of
// 2 bytes. That is 24 + 3 digits and one "=", 28 characters in all.
std::string base64(const unsigned char* bytes, std::size_t size) {
    std::string text;
    for (std::size_t at = 0; at < size; at += 3) {
        const std::size_t left = std::min<std::size_t>(3, size - at);
        std::uint32_t group = std::uint32_t{bytes[at]} << 16;
        if (left > 1) {
            group |= std::uint32_t{bytes[at + 1]} << 8;
        }
        if (left > 2) {
            group |= bytes[at + 2];
        }
        for (std::size_t digit = 0; digit < 4; ++digit) {
            text += digit <= left ? base64_digits[(group >> (18 - 6 * digit)) & 0x3F] : '=';
        }
    }
    return text;
}

// Builds a single final frame without the mask bit. The length takes 1 byte below 126; up to 65535
// it takes the marker 126 and 2 big-endian bytes; above that, the marker 127 and 8 big-endian
// bytes. The 10 bytes reserved cover the longest head.
std::string frame(unsigned char opcode, std::string_view payload) {
    std::string bytes;
    bytes.reserve(payload.size() + 10);
    bytes += static_cast<char>(final_fragment | opcode);
    if (payload.size() < length_16) {
        bytes += static_cast<char>(payload.size());
    } else if (payload.size() <= 0xFFFF) {
        bytes += static_cast<char>(length_16);
        bytes += static_cast<char>(payload.size() >> 8);
        bytes += static_cast<char>(payload.size() & 0xFF);
    } else {
        bytes += static_cast<char>(length_64);
        const auto size = static_cast<std::uint64_t>(payload.size());
        for (int shift = 56; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((size >> shift) & 0xFF);
        }
    }
    bytes += payload;
    return bytes;
}

// Whether a header's value lists token among its comma-separated items, in any case.
bool lists_token(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        // find gives npos when no comma is left, and min turns that into an item that runs to the
        // end of value.
        const std::size_t comma = std::min(value.find(','), value.size());
        std::string_view item = value.substr(0, comma);
        value.remove_prefix(std::min(comma + 1, value.size()));
        // Items of blanks only are passed over. The others are trimmed of spaces and tabs and
        // compared without regard to case, so "keep-alive, Upgrade" lists "upgrade".
        const std::size_t first = item.find_first_not_of(" \t");
        if (first == std::string_view::npos) {
            continue;
        }
        item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
        if (std::equal(item.begin(), item.end(), token.begin(), token.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return true;
        }
    }
    return false;
}

}  // namespace

WebSocketHandshake websocket_handshake(std::string_view upgrade, std::string_view connection,
                                       std::string_view version, std::string_view key) {
    // Without both tokens the request is not a WebSocket upgrade at all. With them, a wrong
    // version or key makes it malformed rather than not_asked.
    if (!lists_token(upgrade, "websocket") || !lists_token(connection, "upgrade")) {
        return WebSocketHandshake::not_asked;
    }
    return version == websocket_version && websocket_key_valid(key) ? WebSocketHandshake::valid
                                                                    : WebSocketHandshake::malformed;
}

bool websocket_key_valid(std::string_view key) {
    return key.size() == key_length && key.substr(key_length - 2) == "==" &&
           key.substr(0, key_length - 2).find_first_not_of(base64_digits) == std::string::npos &&
           // The last digit holds the 16th byte's last 2 bits and 4 zero bits.
           base64_digits.find(key[key_length - 3]) % 16 == 0;
}

// The client's key is joined with the fixed suffix and hashed with SHA-1. The 20-byte digest is
// given in base64, the value the client checks against its own key.
std::string websocket_accept(std::string_view key) {
    std::string joined(key);
    joined += accept_suffix;
    const auto digest = sha1(joined);
    return base64(digest.data(), digest.size());
}

std::string websocket_text_frame(std::string_view text) {
    return frame(opcode_text, text);
}

std::string websocket_ping_frame() {
    return frame(opcode_ping, {});
}

std::string websocket_close_frame(std::uint16_t code) {
    // The close code goes first in the payload, most significant byte first.
    const char payload[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return frame(opcode_close, std::string_view(payload, 2));
}

// head_ gathers a frame's head byte by byte: the first 2 bytes, then 0, 2 or 8 bytes of extended
// length and 0 or 4 bytes of mask. Once the head is whole, the payload's length goes to
// payload_left_ and its bytes are skipped, never unmasked or read. Example: a client's masked text
// frame of 5 bytes (0x81, 0x85, then a 4-byte mask) sets payload_left_ to 5 after its sixth byte.
// The result stays true once a close frame's head is seen, and later bytes are not looked at.
bool ClientFrames::take(const char* bytes, std::size_t size) {
    std::size_t at = 0;
    while (at < size && !closed_) {
        if (payload_left_ > 0) {
            const auto skipped = std::min<std::uint64_t>(payload_left_, size - at);
            payload_left_ -= skipped;
            at += static_cast<std::size_t>(skipped);
            continue;
        }
        head_[head_size_++] = static_cast<unsigned char>(bytes[at++]);
        if (head_size_ < 2) {
            continue;
        }
        // A close is recognised from its first 2 bytes; its length, mask and payload are never
        // read.
        if ((head_[0] & opcode_mask) == opcode_close) {
            closed_ = true;
            break;
        }
        const unsigned char length = head_[1] & length_mask;
        const std::size_t length_bytes = length == length_16 ? 2 : length == length_64 ? 8 : 0;
        const std::size_t mask_bytes = (head_[1] & masked_bit) != 0 ? mask_size : 0;
        if (head_size_ < 2 + length_bytes + mask_bytes) {
            continue;
        }
        std::uint64_t payload = length;
        if (length_bytes > 0) {
            payload = 0;
            for (std::size_t i = 0; i < length_bytes; ++i) {
                payload = (payload << 8) | head_[2 + i];
            }
        }
        payload_left_ = payload;
        head_size_ = 0;
    }
    return closed_;
}

}  // namespace quorvel::web
