// Whether the programs under test run with a sanitizer's runtime, which reserves terabytes of
// address space and opens files of its own (at exit, to look for leaks): limits on either that
// hold a plain build do not hold it.
#pragma once

namespace quorvel::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized_build = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool sanitized_build = true;
#else
inline constexpr bool sanitized_build = false;
#endif
#else
inline constexpr bool sanitized_build = false;
#endif

}  // namespace quorvel::test
