// The life of a server program, the same for every front-end (the terminal, the Qt window, the
// Windows dialog): process settings, the start directory, the lock on it, then quorvel.ini;
// then the Server on the front-end with its network start-up, browses, and the shut-down that
// saves quorvel.ini. A front-end only shows and wakes; it never decides whether
// the server may serve.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exchange/server_config.hpp"
#include "host/directory_lock.hpp"
#include "server/browse.hpp"
#include "server/front_end.hpp"
#include "server/network_observer.hpp"
#include "server/service_schedule.hpp"

namespace quorvel {

class ObservedFrontEnd;
class Server;

// Why the server may not serve its start directory: one line for the operator, and the
// program's exit status.
struct StartUpRefusal {
    std::string text;
    int exit_status = 1;
};

// The start-up that refused: another server holds the start directory, the lock cannot be
// taken at all, or the start directory does not exist.
inline constexpr int refused_start_up_status = 1;

class ServerRuntime {
  public:
    // Start-up in the process's current directory: process settings, then the lock, then
    // quorvel.ini (read only by the server that holds the directory). Nothing is served until
    // start().
    ServerRuntime();
    // The same start-up on a configuration made elsewhere (its start directory is locked).
    explicit ServerRuntime(ServerConfig config);
    ServerRuntime(const ServerRuntime&) = delete;
    ServerRuntime& operator=(const ServerRuntime&) = delete;
    ~ServerRuntime();

    // Set when the server must not serve; the program then tells the operator and ends with
    // its exit status, before any window opens.
    const std::optional<StartUpRefusal>& refusal() const { return refusal_; }
    // What the operator should know although the server serves (quorvel.ini could not be read):
    // start() shows each line as a status line.
    const std::vector<std::string>& start_up_notes() const { return notes_; }
    const ServerConfig& config() const;

    // Builds the Server on front_end, the way of running taken from the environment
    // (QUORVEL_SERVICE), shows the start-up notes, then runs the window's initialisation: the
    // status line, current station 0 and network start-up. Only without a refusal. With an
    // observer (the web console), it is told of every request served and every log and status
    // line from then on, on the server's thread; it must outlive the runtime's server.
    void start(FrontEnd& front_end, NetworkObserver* observer = nullptr);
    bool started() const { return server_ != nullptr; }

    // The front-end's wakeup (timer or watch handle): runs what the service cycle has due.
    void wake();
    void set_service_mode(ServiceMode mode);
    // The browse of a unit: the cycle stops, the front-end's chooser runs, the unit takes the
    // chosen directory, the log is cleared and the network started again.
    void browse(Unit unit, const FileChooser& choose);
    // The close command: the cycle stops and quorvel.ini is saved (a notice when it cannot be).
    // Runs once; later calls do nothing.
    void shut_down();
    bool has_shut_down() const { return shut_down_; }

    // Mailboxes the service cycle opened since start().
    long long mailbox_visits() const;

    // The server itself, for tests that drive it (its header is not part of the interface).
    Server& server();
    const Server& server() const;

  private:
    bool take_lock();  // false: refused
    void note_unreadable_config_file();

    ServerConfig config_;  // until start(); then the Server's
    std::optional<DirectoryLock> lock_;
    std::optional<StartUpRefusal> refusal_;
    std::vector<std::string> notes_;
    std::unique_ptr<ObservedFrontEnd> observed_;  // the server's front-end when observed
    std::unique_ptr<Server> server_;
    bool shut_down_ = false;
};

// Settings every server program needs before it serves: a write past the host's file-size limit
// is a refused write, never the end of the process.
void apply_server_process_settings();

// The operator's line for a lock that was refused on directory.
std::string lock_refusal_text(const std::string& directory, const DirectoryLock::Refusal& refusal);

}  // namespace quorvel
