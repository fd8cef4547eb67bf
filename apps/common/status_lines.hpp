// The windows' status line: the newest lines the operator is told outside the EventLog (how the
// service runs, the web console's address or why it could not start, how to try the server),
// newest last, as one text the window wraps to its width. A later line does not hide the one
// before it: a start without NR3.DAT with the web console shows both the demo hint and the
// address.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace quorvel {

class StatusLines {
  public:
    static constexpr std::size_t shown = 2;

    // Adds a line; returns the text to show.
    std::string add(std::string_view line) {
        lines_.emplace_back(line);
        while (lines_.size() > shown) {
            lines_.pop_front();
        }
        return text();
    }

    std::string text() const {
        std::string joined;
        for (const std::string& line : lines_) {
            if (!joined.empty()) {
                joined += '\n';
            }
            joined += line;
        }
        return joined;
    }

  private:
    std::deque<std::string> lines_;
};

}  // namespace quorvel
