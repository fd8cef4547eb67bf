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
// One server per start directory: a second one names the process that holds it and ends with
// status 1. --help and --version print and end; --http [ADDRESS:]PORT (or QUORVEL_HTTP) serves
// the web console there (apps/web); any other argument is ignored.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "console_front_end.hpp"
#include "event_loop.hpp"
#include "host/directory_lock.hpp"
#include "host/host_path.hpp"
#include "information_arguments.hpp"
#include "log_writer.hpp"
#include "server/config_file.hpp"
#include "server/server.hpp"
#ifdef QUORVEL_WEB_CONSOLE
#include "web_console.hpp"
#endif

namespace {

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
    "Exit status: 0; 1 when another server already serves the start directory.\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --http [ADDRESS:]PORT  serve the web console there\n"
    "  --version  show the version and exit\n";

void show_directories(const quorvel::ServerConfig& config) {
    std::fprintf(stderr, "Disquette A: %s\nDisquette B: %s\n", config.system_directory.c_str(),
                 config.work_directory.c_str());
}

// The operator's PATH as a chooser would return it: absolute, from the start directory when it
// was given relative. nullopt when nothing of that name exists.
std::optional<std::string> chosen_path(const std::string& argument,
                                       const std::string& start_directory) {
    namespace fs = std::filesystem;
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

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvel;
    if (const auto status =
            answer_information_arguments(argc, argv, "quorvel-console", help_text)) {
        return *status;
    }
    install_signal_handlers();
#ifdef SIGXFSZ
    // Without this, the first write past RLIMIT_FSIZE would end the server.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef _WIN32
    // The log and the directories are UTF-8 text; a console shows them as such.
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
#endif
    ServerConfig config = load_start_up_config();
    const DirectoryLock lock = DirectoryLock::acquire(config.start_directory);
    if (!lock.held()) {
        if (lock.refusal().held) {
            std::fprintf(stderr,
                         "quorvel-console: le répertoire de départ %s est déjà servi par le "
                         "processus %ld\n",
                         config.start_directory.c_str(), lock.refusal().holder);
            return 1;
        }
        std::fprintf(stderr, "quorvel-console: %s ne peut pas être verrouillé dans %s\n",
                     lock_file_name, config.start_directory.c_str());
    }
    LogWriter log(::fileno(stdout));
    ConsoleFrontEnd front_end(log);
    std::fprintf(stderr, "%s\n", window_title);
    ServiceOptions service;
    service.mode = service_mode_from_environment(front_end);
#ifdef QUORVEL_WEB_CONSOLE
    // --http [ADDRESS:]PORT or QUORVEL_HTTP: the web console looks on through the front-end.
    const auto web = web::start_web_console("quorvel-console", web::http_argument(argc, argv),
                                            config.start_directory);
    Server server(web ? web->observed(front_end) : front_end, std::move(config),
                  std::move(service));
    if (web) {
        web->attach(server);
    }
#else
    Server server(front_end, std::move(config), std::move(service));
#endif
    // The way of running comes first, on the line after the title.
    server.open_window();
    show_directories(server.config());

    const auto browse = [&](Unit unit, const std::string& argument) {
        if (argument.empty()) {
            front_end.set_next_choice(std::nullopt);
        } else if (auto path = chosen_path(argument, server.config().start_directory)) {
            front_end.set_next_choice(std::move(path));
        } else {
            std::fprintf(stderr, "chemin introuvable: %s\n", argument.c_str());
            return;
        }
        server.browse(unit);
        show_directories(server.config());
    };

    EventLoopHandlers handlers;
    handlers.wakeup = [&] { return front_end.wakeup(); };
    handlers.watched_descriptor = [&] { return front_end.watch_handle(); };
    handlers.on_wake = [&] { server.wake(); };
    handlers.on_terminate = [&] { server.shut_down(); };
    handlers.pending_output_fd = [&] { return log.pending_fd(); };
    handlers.on_output_ready = [&] { log.flush(); };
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
    // What the reader has not taken yet gets a moment, not forever.
    log.drain(1000);
    return 0;
}
