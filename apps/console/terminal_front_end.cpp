#include "terminal_front_end.hpp"

#include <cstdio>

namespace quorvel {

void TerminalFrontEnd::append_log_line(std::string_view line) {
    log_.write_line(line);
}

void TerminalFrontEnd::clear_log() {
    std::fputs("-- journal effacé --\n", stderr);
}

void TerminalFrontEnd::show_notice(std::string_view title, std::string_view text) {
    // The notice counts as dismissed at once: the server goes on serving.
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
}

}  // namespace quorvel
