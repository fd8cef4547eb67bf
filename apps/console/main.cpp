// quorvel-console: the server with a terminal for its console.
//
// Start directory = working directory. stdout carries the EventLog, one line per log line;
// stderr the window title, the directories and the operator notices. Commands on stdin:
//   a [PATH]   browse for the system directory (A:) and choose PATH; alone: a cancelled browse
//   b [PATH]   the same for the work directory (B:)
//   service MODE   serve by polling, rotation or immediate from now on
//   q          close: write quorvel.ini and end
// PATH names a directory, or a file of the directory meant; a relative PATH is taken from the
// start directory, and a PATH that does not exist is refused. SIGINT and SIGTERM close too. End
// of input on stdin changes nothing. A file that reaches the host's file-size limit is a
// refused write, answered to the station with an error code. A reader that stops taking stdout
// never holds up the service: lines wait within a bound, then are dropped and counted.
// QUORVEL_SERVICE=polling|rotation|immediate chooses how the service runs (rotation if unset).
//
// One server per start directory: when it cannot be sure it is the only one (another server
// holds the directory, the directory cannot be locked or no longer exists) it serves nothing,
// says why in one line and ends with status 1. --help and --version print and end;
// --http [ADDRESS:]PORT (or QUORVEL_HTTP) serves the web console there (apps/web); any other
// argument is ignored.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "event_loop.hpp"
#include "host/host_path.hpp"
#include "information_arguments.hpp"
#include "log_writer.hpp"
#include "server/server_runtime.hpp"
#include "terminal_front_end.hpp"
#include "text/station_text.hpp"
#include "text/typed_path.hpp"
#ifdef QUORVEL_WEB_CONSOLE
#include "web_console.hpp"
#endif

namespace {

using quorvel::ServerRuntime;
using quorvel::Unit;

constexpr const char* help_text =
    "Usage: quorvel-console [--http [ADDRESS:]PORT] [--help | --version]\n"
    "\n"
    "The nanoréseau server with a terminal for its console. It serves the stations whose\n"
    "mailboxes p01.nr3 ... p31.nr3 lie in its start directory, the working directory, where it\n"
    "also reads and writes quorvel.ini (the directories of floppies A: and B:, by default\n"
    "START/a/ and START/b/) and prints into quorvelprinter.txt. Any other argument is ignored.\n"
    "\n"
    "Standard output carries the EventLog, one line per log line; standard error the window\n"
    "title, the directories and the operator notices.\n"
    "\n"
    "Commands on standard input, one per line:\n"
    "  a PATH     choose PATH (a directory, or a file in it; relative to the start\n"
    "             directory) as the system directory (A:)\n"
    "  b PATH     the same for the work directory (B:)\n"
    "  a, b       a cancelled browse: the log is cleared and the network initialised again\n"
    "  service MODE  serve by polling, rotation or immediate from now on\n"
    "  q          close: write quorvel.ini and end\n"
    "SIGINT and SIGTERM close too; the end of standard input changes nothing, so that the\n"
    "server runs under a service manager.\n"
    "\n"
    "Environment: QUORVEL_SERVICE=polling|rotation|immediate chooses how the stations are\n"
    "served (rotation when unset).\n"
    "\n"
    "Web console: --http [ADDRESS:]PORT (or QUORVEL_HTTP=[ADDRESS:]PORT) serves a live page of\n"
    "the network, read-only, at that address; PORT alone means 127.0.0.1. On an address other\n"
    "than loopback every request of the API needs the token printed at start (also written in\n"
    "quorvel-http.token), or the one QUORVEL_HTTP_TOKEN gives.\n"
    "\n"
    "Exit status: 0; 1 when the server may not serve its start directory (another server\n"
    "serves it, it cannot be locked, or it does not exist; one line on standard error says\n"
    "which); 2 when the console's own wait for events failed (one line on standard error says\n"
    "why; quorvel.ini is saved as at a close).\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --http [ADDRESS:]PORT  serve the web console there\n"
    "  --version  show the version and exit\n";

void show_directories(const quorvel::ServerConfig& config) {
    std::fprintf(stderr, "Disquette A: %s\nDisquette B: %s\n",
                 quorvel::host_text(config.system_directory).c_str(),
                 quorvel::host_text(config.work_directory).c_str());
}

// The operator's PATH as a chooser would return it: absolute, from the start directory when it
// was given relative. nullopt when nothing of that name exists, or it holds a NUL byte.
std::optional<std::string> chosen_path(const std::string& argument,
                                       const std::string& start_directory) {
    namespace fs = std::filesystem;
    if (quorvel::holds_nul(argument)) {
        return std::nullopt;  // no host path: it would name another
    }
    fs::path path = quorvel::host_path(argument);
    if (path.is_relative()) {
        path = quorvel::host_path(start_directory) / path;
    }
    std::error_code error;
    if (!fs::exists(path, error)) {
        return std::nullopt;
    }
    return quorvel::path_text(path.lexically_normal());
}

// "a PATH": the browse of unit with PATH for the chooser's answer; "a" alone: a cancelled one.
// PATH may come in one pair of double quotes, as Explorer's "Copy as path" gives it.
void browse(ServerRuntime& runtime, Unit unit, const std::string& argument) {
    std::optional<std::string> choice;
    if (!argument.empty()) {
        choice = chosen_path(std::string(quorvel::unquoted_path(argument)),
                             runtime.config().start_directory);
        if (!choice) {
            std::fprintf(stderr, "chemin introuvable: %s\n", quorvel::host_text(argument).c_str());
            return;
        }
    }
    runtime.browse(unit, [&](const std::string&, const std::string&) { return choice; });
    show_directories(runtime.config());
}

// One command line of the operator. Returns false when it ends the program.
bool run_command(ServerRuntime& runtime, const std::string& line) {
    const std::size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    if (command == "q") {
        runtime.shut_down();
        return false;
    }
    if (command == "a" || command == "b") {
        browse(runtime, command == "a" ? Unit::system : Unit::work, argument);
    } else if (const auto mode = quorvel::parse_service_mode(argument);
               command == "service" && mode) {
        runtime.set_service_mode(*mode);
    } else if (!command.empty()) {
        std::fprintf(stderr,
                     "commande inconnue: %s (a CHEMIN, b CHEMIN, service "
                     "polling|rotation|immediate, q)\n",
                     quorvel::host_text(line).c_str());
    }
    return true;
}

// The exit status of a run whose event loop failed: quorvel.ini was saved all the same.
constexpr int failed_loop_status = 2;

// Serves until the close command, a termination signal or a failure of the event loop, then runs
// the shut-down (once, whichever way out); the exit status. observe: starts what looks on (the
// web console), after the title; nullptr when nothing does.
int serve(ServerRuntime& runtime, const std::function<quorvel::NetworkObserver*()>& observe) {
    using namespace quorvel;
    LogWriter log(::fileno(stdout));
    TerminalFrontEnd front_end(log);
    std::fprintf(stderr, "%s\n", window_title);
    NetworkObserver* observer = observe();
    // The way of running comes first, on the line after the title.
    runtime.start(front_end, observer);
    show_directories(runtime.config());

    EventLoopHandlers handlers;
    handlers.wakeup = [&] { return front_end.wakeup(); };
    handlers.watched_descriptor = [&] { return front_end.watch_handle(); };
    handlers.on_wake = [&] { runtime.wake(); };
    handlers.on_terminate = [&] { runtime.shut_down(); };
    handlers.pending_output_fd = [&] { return log.pending_fd(); };
    handlers.on_output_ready = [&] { log.flush(); };
    handlers.on_command = [&](const std::string& line) { return run_command(runtime, line); };
    const LoopEnd end = run_event_loop(handlers);
    if (end.failed) {
        std::fprintf(stderr,
                     "quorvel: la boucle d'événements de la console a échoué (%s); le serveur "
                     "s'arrête\n",
                     end.reason.c_str());
    }
    runtime.shut_down();  // nothing when a command or a signal already ran it
    // What the reader has not taken yet gets a moment, not forever.
    log.drain(1000);
    return end.failed ? failed_loop_status : 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvel;
    if (const auto status =
            answer_information_arguments(argc, argv, "quorvel-console", help_text)) {
        return *status;
    }
    install_signal_handlers();
#ifdef _WIN32
    // The log and the directories are UTF-8 text; a console shows them as such.
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
#endif
#ifdef QUORVEL_WEB_CONSOLE
    // Made before the runtime, so that the observer outlives the runtime's server.
    std::unique_ptr<web::WebConsole> web;
#endif
    ServerRuntime runtime;
    if (const auto& refusal = runtime.refusal()) {
        std::fprintf(stderr, "%s\n", refusal->text.c_str());
        return refusal->exit_status;
    }
#ifdef QUORVEL_WEB_CONSOLE
    return serve(runtime, [&]() -> NetworkObserver* {
        web = web::start_web_console("quorvel-console", web::http_argument(argc, argv),
                                     runtime.config().start_directory);
        return web ? &web->observer() : nullptr;
    });
#else
    return serve(runtime, [] { return nullptr; });
#endif
}
