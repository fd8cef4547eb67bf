// The 128-byte DiskFileHeader that begins every emulated disk file, and the HeaderBuffer, the
// one server-wide copy of the header read or built last.
#pragma once

#include <array>
#include <cstdint>

namespace quorvel {

namespace header {
inline constexpr std::uint32_t size = 128;
inline constexpr std::uint32_t magic = 0;  // "*NRUSTL*", never compared
inline constexpr std::uint32_t blank = 8;  // eight spaces
inline constexpr std::uint32_t nature = 16;
inline constexpr std::uint32_t type = 17;  // 5 = record file
inline constexpr std::uint32_t mode = 18;
inline constexpr std::uint32_t end_position = 19;  // 24-bit little-endian: 128 + data length
}  // namespace header

struct HeaderBuffer {
    std::array<std::uint8_t, header::size> bytes{};
};

}  // namespace quorvel
