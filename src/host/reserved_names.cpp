#include "host/reserved_names.hpp"

#include <array>

#include "host/name_lookup.hpp"

namespace quorvel {

bool names_reserved_device(std::string_view path) {
    const auto separator = path.find_last_of("/\\");
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    name = name.substr(0, name.find('.'));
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
    const bool port = name.size() == 4 && name[3] >= '1' && name[3] <= '9' &&
                      (equal_ignoring_ascii_case(name.substr(0, 3), "COM") ||
                       equal_ignoring_ascii_case(name.substr(0, 3), "LPT"));
    return port;
}

}  // namespace quorvel
