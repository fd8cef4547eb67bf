#include "console_front_end.hpp"

#include <cstdio>
#include <utility>

namespace quorvel {

void ConsoleFrontEnd::append_log_line(std::string_view line) {
    log_.write_line(line);
}

void ConsoleFrontEnd::clear_log() {
    std::fputs("-- journal effacé --\n", stderr);
}

void ConsoleFrontEnd::show_notice(std::string_view title, std::string_view text) {
    // The notice counts as dismissed at once: the server goes on serving.
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
}

std::optional<std::string> ConsoleFrontEnd::choose_file(const std::string&, const std::string&) {
    return std::exchange(next_choice_, std::nullopt);
}

}  // namespace quorvel
