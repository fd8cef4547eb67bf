// The server on a front-end: network start-up, wakeups, browsing and shut-down. ServerRuntime
// (server_runtime.hpp) owns it for the programs; tests and benchmarks may drive it directly.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/event_log.hpp"
#include "server/browse.hpp"
#include "server/front_end.hpp"
#include "server/server_state.hpp"
#include "server/service_cycle.hpp"
#include "server/service_loop.hpp"

namespace quorvel {

class Server {
  public:
    Server(FrontEnd& front_end, ServerConfig config, ServiceOptions service = {});

    // Network start-up, as the window opens: the service's status line, current station 0, then
    // network initialisation, which starts the service cycle only when NR3.DAT loads.
    void start_network();
    // The front-end's wakeup (its timer expired or the watch handle is ready): runs what the
    // service cycle has due.
    void wake();
    // Switches the way the service runs (polling, rotation, immediate).
    void set_service_mode(ServiceMode mode) { service_.set_mode(mode); }
    const ServiceLoop& service() const { return service_; }
    // Stops the cycle, lets the operator choose a file with choose, takes its directory, clears
    // the log and initialises the network again (also when the chooser was cancelled).
    void browse(Unit unit, const FileChooser& choose);
    // The close command: writes quorvel.ini, and tells the operator through a notice when it
    // could not be written. The front-end then ends the window.
    void shut_down();

    const ServerConfig& config() const { return state_.config; }
    ServerState& state() { return state_; }
    EventLog& log() { return log_; }

  private:
    void initialise_network();

    FrontEnd& front_end_;
    ServerState state_;
    EventLog log_;
    MailboxPaths mailbox_paths_;
    ServiceLoop service_;
};

// The characters of UTF-8 text (code points), as the length of a unit directory counts them.
std::size_t character_count(std::string_view text);

// The operator's line for a browse of unit whose chosen path has length characters, more than a
// unit directory may have; directory is the one the unit keeps.
std::string too_long_choice_line(Unit unit, std::size_t length, const std::string& directory);

// A chosen file's directory: the path cut after its last separator, searched from the end down
// to the second character; a path without one is taken whole.
std::string directory_of_chosen_file(const std::string& path);

// What a browse makes of the chooser's path: a path that names a directory is that directory,
// any other path stands for a file of its directory. Ends with a separator.
std::string directory_of_choice(const std::string& path);

}  // namespace quorvel
