/*
 * Decides whether a file name would reach a Windows device or a stream. The last path component is
 * cut at its first full stop and stripped of trailing spaces, then compared, ignoring ASCII case,
 * with the device words or with COM or LPT followed by one port digit.
 */
#include "host/reserved_names.hpp"

#include <array>

#include "host/name_lookup.hpp"

namespace quorvel {

namespace {

std::string_view last_component(std::string_view path) {
    const auto separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// The port number after COM or LPT: a digit, or a superscript one, in UTF-8 or as the single
// byte that a station's character set gives it.
bool is_port_digit(std::string_view rest) {
    static constexpr std::array<std::string_view, 6> superscripts = {
        "\xC2\xB9", "\xC2\xB2", "\xC2\xB3", "\xB9", "\xB2", "\xB3"};
    if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') {
        return true;
    }
    for (const auto superscript : superscripts) {
        if (rest == superscript) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool names_reserved_device(std::string_view path) {
    std::string_view name = last_component(path);
    // Everything from the first full stop is dropped, so "nul.tar.gz" is tested as "nul". With no
    // full stop, find gives npos and the whole name is kept.
    name = name.substr(0, name.find('.'));
    // Trailing spaces go too, so "CON .txt" is still tested as CON.
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    static constexpr std::array<std::string_view, 6> words = {"CON", "PRN",    "AUX",
                                                              "NUL", "CONIN$", "CONOUT$"};
    for (const auto word : words) {
        if (equal_ignoring_ascii_case(name, word)) {
            return true;
        }
    }
    // The size check ensures a port part exists. "COM" alone is no device, and neither is "COM12",
    // whose two characters fail is_port_digit.
    return name.size() > 3 && is_port_digit(name.substr(3)) &&
           (equal_ignoring_ascii_case(name.substr(0, 3), "COM") ||
            equal_ignoring_ascii_case(name.substr(0, 3), "LPT"));
}

bool names_stream(std::string_view path) {
    // Only the last component is searched, so the colon of a drive in "C:\X.TXT" does not count.
    return last_component(path).find(':') != std::string_view::npos;
}

}  // namespace quorvel
