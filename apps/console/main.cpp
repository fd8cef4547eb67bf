// quorvel-console: the server with a terminal for its console.
//
// Start directory = working directory. stdout carries the EventLog, one line per log line;
// stderr the window title, the directories and the operator notices. Commands on stdin:
//   a [PATH]   browse for the system directory (A:) and choose PATH; alone: a cancelled browse
//   b [PATH]   the same for the work directory (B:)
//   q          close: write quorvel.ini and end
// SIGINT and SIGTERM close too. End of input on stdin changes nothing. A file that reaches the
// host's file-size limit is a refused write, answered to the station with an error code.
#include <csignal>
#include <cstdio>
#include <string>

#include "console_front_end.hpp"
#include "event_loop.hpp"
#include "server/config_file.hpp"
#include "server/server.hpp"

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
    Server server(front_end, load_start_up_config());

    std::fprintf(stderr, "%s\n", window_title);
    show_directories(server.config());
    server.open_window();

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
    handlers.timer_running = [&] { return front_end.timer_running(); };
    handlers.on_tick = [&] { server.tick(); };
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
        } else if (!command.empty()) {
            std::fprintf(stderr, "commande inconnue: %s (a CHEMIN, b CHEMIN, q)\n",
                         command.c_str());
        }
        return true;
    };
    run_event_loop(handlers);
    return 0;
}
