/*
 * Checks SHA-1 and the WebSocket pieces built on it: the handshake's accept value and key check,
 * the decision whether a request's headers ask for an upgrade, the server's frame headers, and the
 * reading of a client's masked frames. Each test calls the functions directly with fixed inputs
 * and expected outputs. The last test feeds one byte stream to ClientFrames in reads of several
 * sizes, so finding a close frame is checked when headers and masks are split between reads.
 */
#include "websocket.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sha1.hpp"

namespace quorvel::web {
namespace {

// Turns the 20-byte digest into 40 lowercase hex digits, high nibble first, to compare with the
// published digests as text; byte 0xA9 gives 'a' from 0xA9 >> 4 = 10 and '9' from 0xA9 & 0xF = 9.
std::string hex(const std::array<unsigned char, 20>& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

TEST(Sha1, GivesTheStandardsDigests) {
    // Lengths around a block's padding: 55 bytes fit one block, 56 need a second.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    // The failure message gives the input's size rather than its text, since one input is a
    // million bytes long.
    for (const auto& [text, digest] : cases) {
        EXPECT_EQ(hex(sha1(text)), digest) << text.size() << " bytes";
    }
}

TEST(WebSocket, AnswersTheHandshakeAndRefusesAMalformedKey) {
    // The protocol's own example.
    EXPECT_EQ(websocket_accept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_TRUE(websocket_key_valid("dGhlIHNhbXBsZSBub25jZQ=="));
    // Each key differs from the valid one in a single way: empty, one padding sign short, one too
    // many, a changed last data character, a space inside, or a line ending after it.
    for (const char* key :
         {"", "dGhlIHNhbXBsZSBub25jZQ=", "dGhlIHNhbXBsZSBub25jZQ===", "dGhlIHNhbXBsZSBub25jZR==",
          "dGhlIHNhbXBs ZSBub25jZQ==", "dGhlIHNhbXBsZSBub25jZQ\r\n"}) {
        EXPECT_FALSE(websocket_key_valid(key)) << key;
    }
}

TEST(WebSocket, AHandshakeIsTheUpgradeAskedWithVersion13AndAWellFormedKey) {
    // One row per request: the upgrade, connection and version header values, the key, and the
    // outcome expected.
    struct Case {
        const char* upgrade;
        const char* connection;
        const char* version;
        const char* key;
        WebSocketHandshake expected;
    };
    const char* const key = "dGhlIHNhbXBsZSBub25jZQ==";
    // The rows show tokens matched without regard to case inside comma lists, spaces trimmed, but
    // only whole: "websockets" and "Upgrades" do not count. Without the upgrade asked the outcome
    // is not_asked; an asked upgrade with a wrong version or a short key is malformed.
    const std::vector<Case> cases = {
        {"websocket", "Upgrade", "13", key, WebSocketHandshake::valid},
        {"WebSocket", "keep-alive, Upgrade", "13", key, WebSocketHandshake::valid},
        {"h2c, websocket", " upgrade ,close", "13", key, WebSocketHandshake::valid},
        {"", "Upgrade", "13", key, WebSocketHandshake::not_asked},
        {"websocket", "", "13", key, WebSocketHandshake::not_asked},
        {"websockets", "Upgrade", "13", key, WebSocketHandshake::not_asked},
        {"websocket", "Upgrades, close", "13", key, WebSocketHandshake::not_asked},
        {"websocket", "Upgrade", "8", key, WebSocketHandshake::malformed},
        {"websocket", "Upgrade", "", key, WebSocketHandshake::malformed},
        {"websocket", "Upgrade", "13", "short==", WebSocketHandshake::malformed},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(websocket_handshake(each.upgrade, each.connection, each.version, each.key),
                  each.expected)
            << each.upgrade << " | " << each.connection << " | " << each.version << " | "
            << each.key;
    }
}

TEST(WebSocket, FramesCarryTheirLengthInTheShortestForm) {
    struct Case {
        std::size_t size;
        std::string head;
    };
    // Byte 0x81 opens a final text frame; the second byte holds sizes up to 125 itself, 126
    // followed by a two-byte big-endian size up to 65535, or 127 followed by an eight-byte size,
    // so 65536 is written 00 00 00 00 00 01 00 00.
    const std::vector<Case> cases = {
        {0, std::string("\x81\x00", 2)},
        {125, "\x81\x7D"},
        {126, std::string("\x81\x7E\x00\x7E", 4)},
        {65535, "\x81\x7E\xFF\xFF"},
        {65536, std::string("\x81\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
    };
    for (const Case& each : cases) {
        const std::string frame = websocket_text_frame(std::string(each.size, 'x'));
        ASSERT_EQ(frame.size(), each.head.size() + each.size) << each.size;
        EXPECT_EQ(frame.substr(0, each.head.size()), each.head) << each.size;
    }
    EXPECT_EQ(websocket_ping_frame(), std::string("\x89\x00", 2));
    // The close frame's two-byte payload is its status code, big-endian: 0x03E9 is 1001.
    EXPECT_EQ(websocket_close_frame(websocket_going_away), std::string("\x88\x02\x03\xE9", 4));
}

// A client's masked frame.
std::string client_frame(unsigned char opcode, const std::string& payload) {
    std::string frame;
    frame += static_cast<char>(0x80 | opcode);
    // The mask bit is set on the length byte; sizes from 126 take the two-byte big-endian form,
    // which covers every payload used here.
    if (payload.size() < 126) {
        frame += static_cast<char>(0x80 | payload.size());
    } else {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 0xFF);
    }
    // The four mask bytes follow the length, and payload byte i is XORed with mask byte i % 4.
    frame += "\x11\x22\x33\x44";
    for (std::size_t i = 0; i < payload.size(); ++i) {
        frame += static_cast<char>(payload[i] ^ "\x11\x22\x33\x44"[i % 4]);
    }
    return frame;
}

TEST(WebSocket, AClientsCloseIsSeenAfterItsOtherFramesWhateverTheReadsSizes) {
    // A pong and a long text (a payload that itself holds close frames' bytes), then a close.
    const std::string before = client_frame(0xA, "") + client_frame(0x1, std::string(300, '\x88'));
    // The pong frame is 6 bytes (2 header, 4 mask) and the text frame 308 (2 header, 2 length, 4
    // mask, 300 payload), so the close frame starts at byte 314 and its first two bytes are in
    // once 316 bytes are read.
    const std::string stream = before + client_frame(0x8, "\x03\xE8");
    // Steps of 1, 2 and 7 split headers, lengths and masks between reads; the last step hands over
    // the whole stream in one call.
    for (const std::size_t step :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}, stream.size()}) {
        ClientFrames frames;
        std::size_t at = 0;
        bool closed = false;
        while (at < stream.size() && !closed) {
            const std::size_t size = std::min(step, stream.size() - at);
            // With steps of 7, reads end at 315 and then 322: the one ending at 315 must still
            // give false, the one ending at 322 true.
            closed = frames.take(stream.data() + at, size);
            // Not before the close frame's first two bytes are in.
            EXPECT_EQ(closed, at + size >= before.size() + 2) << "read in steps of " << step;
            at += size;
        }
        EXPECT_TRUE(closed) << "read in steps of " << step;
    }
    ClientFrames open;
    // The same frames without the close never report closed, even in one read, so the 0x88 bytes
    // inside the text payload are not taken for a frame header.
    EXPECT_FALSE(open.take(before.data(), before.size()));
}

}  // namespace
}  // namespace quorvel::web
