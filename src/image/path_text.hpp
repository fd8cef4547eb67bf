// Host paths as UTF-8 text, for names and messages, on every host (a Windows path's narrow
// string() is in the ANSI code page, which cannot hold every name).
#pragma once

#include <filesystem>
#include <string>

namespace quorvel::image {

inline std::string utf8_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace quorvel::image
