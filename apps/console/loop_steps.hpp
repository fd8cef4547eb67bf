// What both hosts' event loops do once their wait returns: the operator's commands cut into
// lines, and the service cycle's wakeup when it is due. Only the waiting differs by host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "event_loop.hpp"

namespace quorvel {

// The bytes of stdin as they arrive, delivered as command lines.
class CommandInput {
  public:
    // Adds bytes and runs on_command for each whole line, without its line end (LF or CR LF).
    // Returns false as soon as a command ends the loop.
    bool take(std::string_view bytes, const EventLoopHandlers& handlers);

  private:
    std::string pending_;
};

// Runs the service cycle when the watch ready_watch was ready (and a command has not replaced
// it since) or when the wakeup time has come. A command may have changed both: they are asked
// again here.
void wake_if_due(const EventLoopHandlers& handlers, std::optional<std::intptr_t> ready_watch);

}  // namespace quorvel
