/*
 * Turns each log call into one line of leading spaces and text for the LogView; linef formats into
 * a 512-byte buffer first and allocates only when the text is longer.
 */
#include "exchange/event_log.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace quorvel {

void EventLog::line(int indent, std::string_view text) {
    std::string formed(static_cast<std::size_t>(indent > 0 ? indent : 0), ' ');
    formed.append(text);
    view_.append_log_line(formed);
}

void EventLog::linef(int indent, const char* format, ...) {
    char buffer[512];
    std::va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A format error drops the line.
    if (length < 0) {
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        line(indent, std::string_view(buffer, static_cast<std::size_t>(length)));
        return;
    }
    // Longer than the buffer (a long directory text): format again into a string that fits.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.pop_back();
    line(indent, text);
}

void EventLog::clear() {
    view_.clear_log();
}

}  // namespace quorvel
