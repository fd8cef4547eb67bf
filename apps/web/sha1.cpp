/*
 * Computes SHA-1 of a whole input held in memory. It pads a copy of the bytes to a multiple of 64,
 * runs each 64-byte block through 80 rounds that update five 32-bit state words, then writes those
 * words out big-endian as the 20-byte digest.
 */
#include "sha1.hpp"

#include <cstdint>
#include <vector>

namespace quorvel::web {

namespace {

constexpr std::size_t block_size = 64;
constexpr std::size_t length_size = 8;  // the message's length in bits, big-endian, at the end

// Never called with bits of 0 here; the shifts stay within 1 to 31.
std::uint32_t rotate_left(std::uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

}  // namespace

std::array<unsigned char, 20> sha1(std::string_view bytes) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    // The message, a 1 bit, zeros up to 8 bytes short of a block's end, then its length.
    std::vector<unsigned char> message(bytes.begin(), bytes.end());
    message.push_back(0x80);
    // Padding examples: 3 bytes become 4, are padded to 56, and gain the 8-byte length, giving one
    // block. 56 bytes become 57, are padded to 120, and end at 128, giving two blocks.
    while (message.size() % block_size != block_size - length_size) {
        message.push_back(0);
    }
    // The length is in bits, before padding.
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (int shift = 56; shift >= 0; shift -= 8) {
        message.push_back(static_cast<unsigned char>(bits >> shift));
    }
    for (std::size_t block = 0; block < message.size(); block += block_size) {
        std::uint32_t w[80];
        for (std::size_t i = 0; i < 16; ++i) {
            const unsigned char* word = &message[block + 4 * i];
            // Each block is read as sixteen big-endian words.
            w[i] = (std::uint32_t{word[0]} << 24) | (std::uint32_t{word[1]} << 16) |
                   (std::uint32_t{word[2]} << 8) | std::uint32_t{word[3]};
        }
        for (std::size_t i = 16; i < 80; ++i) {
            // The other 64 words are each derived from four earlier ones and rotated by 1.
            w[i] = rotate_left(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (std::size_t i = 0; i < 80; ++i) {
            std::uint32_t f = 0;
            std::uint32_t k = 0;
            // The rounds come in four groups of 20, each with its own mixing function and
            // constant.
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t next = rotate_left(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotate_left(b, 30);
            b = a;
            a = next;
        }
        // The block's result is added to the state, so each block builds on the ones before it.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<unsigned char, 20> digest{};
    for (std::size_t i = 0; i < 5; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            // Each state word is written most significant byte first.
            digest[4 * i + j] = static_cast<unsigned char>(h[i] >> (24 - 8 * j));
        }
    }
    return digest;
}

}  // namespace quorvel::web
