// What a front-end (the Qt window, the terminal console) gives the core: a log view, the 5 ms
// cycle timer, the modal operator notice and the file chooser. Nothing else crosses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "exchange/log_view.hpp"

namespace quorvel {

// The log view (append_log_line, clear_log) comes from LogView.
class FrontEnd : public LogView {
  public:
    // The periodic 5 ms timer whose every expiry runs one tick (Server::tick).
    virtual void start_cycle_timer() = 0;
    virtual void stop_cycle_timer() = 0;

    // The modal operator notice; returns when the operator dismissed it. Ticks may run inside.
    virtual void show_notice(std::string_view title, std::string_view text) = 0;

    // The file chooser, pointed at directory (start_directory as fallback). Returns the full
    // path of the file the operator confirmed, or nullopt when cancelled or failed.
    virtual std::optional<std::string> choose_file(const std::string& directory,
                                                   const std::string& start_directory) = 0;
};

}  // namespace quorvel
