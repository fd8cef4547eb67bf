// The EventLog: every request served and every answer given, one line each, in the front-end's
// log view.
#pragma once

#include <string_view>

#include "exchange/log_view.hpp"

#if defined(__GNUC__) || defined(__clang__)
#define QUORVEL_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define QUORVEL_PRINTF_FORMAT(fmt, args)
#endif

namespace quorvel {

class EventLog {
  public:
    explicit EventLog(LogView& view) : view_(view) {}

    // Appends indent spaces (none when indent <= 0) and the text as one new line.
    void line(int indent, std::string_view text);
    // The same with a printf-style format, as the server's log texts are written.
    void linef(int indent, const char* format, ...) QUORVEL_PRINTF_FORMAT(3, 4);
    void clear();

  private:
    LogView& view_;
};

// The indents the server uses: 0 for the "poste" line and network initialisation, 16 for handlers.
inline constexpr int request_indent = 0;
inline constexpr int handler_indent = 16;

}  // namespace quorvel
