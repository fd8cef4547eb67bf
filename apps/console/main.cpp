// quorvel-console: the server with a terminal for its console.
//
// Start directory = working directory. stdout carries the EventLog, one line per log line;
// stderr the window title, the directories and the operator notices. Commands on stdin:
//   a [PATH]   browse for the system directory (A:) and choose PATH; alone: a cancelled browse
//   b [PATH]   the same for the work directory (B:)
//   service MODE   serve by polling, rotation or immediate from now on
//   q          close: write quorvel.ini and end
// QUORVEL_SERVICE=polling|rotation|immediate chooses how the service runs (rotation if unset).
// SIGINT and SIGTERM close too. End of input on stdin changes nothing. A file that reaches the
// host's file-size limit is a refused write, answered to the station with an error code.
#include <csignal>
#include <cstdio>
#include <string>

#include "console/config_file.hpp"
#include "console/server.hpp"
#include "console_front_end.hpp"
#include "event_loop.hpp"

namespace {

void show_directories(const quorvel::ServerConfig& config) {
    std::fprintf(stderr, "Disquette A: %s\nDisquette B: %s\n", config.system_directory.c_str(),
                 config.work_directory.c_str());
}

}  // namespace

int main() {
    using namespace quorvel;
    install_signal_handlers();
    // Without this, the first write past RLIMIT_FSIZE would end the server.
    std::signal(SIGXFSZ, SIG_IGN);
    ConsoleFrontEnd front_end;
    std::fprintf(stderr, "%s\n", window_title);
    ServiceOptions service;
    service.mode = service_mode_from_environment(front_end);
    Server server(front_end, load_start_up_config(), std::move(service));
    // The way of running comes first, on the line after the title.
    server.open_window();
    show_directories(server.config());

    const auto browse = [&](Unit unit, const std::string& argument) {
        if (argument.empty()) {
            front_end.set_next_choice(std::nullopt);
        } else {
            front_end.set_next_choice(argument);
        }
        server.browse(unit);
        show_directories(server.config());
    };

    EventLoopHandlers handlers;
    handlers.wakeup = [&] { return front_end.wakeup(); };
    handlers.watched_descriptor = [&]() -> std::optional<int> {
        if (const auto handle = front_end.watch_handle()) {
            return static_cast<int>(*handle);
        }
        return std::nullopt;
    };
    handlers.on_wake = [&] { server.wake(); };
    handlers.on_terminate = [&] { server.shut_down(); };
    handlers.on_command = [&](const std::string& line) {
        const std::string command = line.substr(0, line.find(' '));
        const std::string argument =
            line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
        if (command == "q") {
            server.shut_down();
            return false;
        }
        if (command == "a" || command == "b") {
            browse(command == "a" ? Unit::system : Unit::work, argument);
        } else if (command == "service" && parse_service_mode(argument)) {
            server.set_service_mode(*parse_service_mode(argument));
        } else if (!command.empty()) {
            std::fprintf(stderr,
                         "commande inconnue: %s (a CHEMIN, b CHEMIN, service "
                         "polling|rotation|immediate, q)\n",
                         line.c_str());
        }
        return true;
    };
    run_event_loop(handlers);
    return 0;
}
