// A path the operator typed or pasted: Explorer's "Copy as path", and many habits of the shell,
// put it in double quotes ("C:\Mes Données\Classe Été\b"). One pair of double quotes around the
// whole text, spaces outside them allowed, is taken off; any other text is kept as it is. The
// console's a and b commands and the window's chooser go through it alike.
#pragma once

#include <string_view>

namespace quorvel {

inline std::string_view unquoted_path(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return text;
    }
    const std::size_t last = text.find_last_not_of(blanks);
    const std::string_view trimmed = text.substr(first, last - first + 1);
    // A path holds no double quote on Windows; a quote inside means it was no one pair.
    if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"' &&
        trimmed.substr(1, trimmed.size() - 2).find('"') == std::string_view::npos) {
        return trimmed.substr(1, trimmed.size() - 2);
    }
    return text;
}

}  // namespace quorvel
