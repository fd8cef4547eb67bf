// The task codes of a request: the network task code in byte 2 and, under network task code 9,
// the application task code in byte 3.
#pragma once

#include <cstdint>

namespace quorvel::task {

inline constexpr std::uint8_t network_boot = 0x00;            // dkboot
inline constexpr std::uint8_t network_disk_emulation = 0x08;  // kodost
inline constexpr std::uint8_t network_application = 0x09;     // the application task code counts

inline constexpr std::uint8_t date = 0x20;
inline constexpr std::uint8_t catp = 0x22;
inline constexpr std::uint8_t cats = 0x23;
inline constexpr std::uint8_t ouvfl = 0x24;
inline constexpr std::uint8_t ouvfe = 0x25;
inline constexpr std::uint8_t crefi = 0x27;
inline constexpr std::uint8_t lirfi = 0x28;
inline constexpr std::uint8_t ecrfi = 0x29;
inline constexpr std::uint8_t ferfi = 0x2A;
inline constexpr std::uint8_t resfi = 0x2B;
inline constexpr std::uint8_t relfi = 0x2C;
inline constexpr std::uint8_t supfi = 0x2D;
inline constexpr std::uint8_t imprim = 0x30;
inline constexpr std::uint8_t sysinf = 0x31;
inline constexpr std::uint8_t system = 0x32;
inline constexpr std::uint8_t chbin = 0x37;
inline constexpr std::uint8_t clear = 0x38;
inline constexpr std::uint8_t chaenr = 0x41;
inline constexpr std::uint8_t supenr = 0x42;

}  // namespace quorvel::task
