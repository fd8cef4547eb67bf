// quorvel.exe: the server with its console window, a Windows dialog. The start directory is the
// working directory. --help and --version print and end; any other argument is ignored. The
// exit status is 0, or 1 when the server may not serve its start directory (one line says why).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialog_window.hpp"
#include "information_arguments.hpp"
#include "server/server_runtime.hpp"
#include "text_win32.hpp"
#ifdef QUORVEL_WEB_CONSOLE
#include "web_console.hpp"
#endif

namespace {

constexpr const char* help_text =
    "Usage: quorvel [--help | --version]\n"
    "\n"
    "The nanoréseau server with its console window. It serves the stations whose mailboxes\n"
    "p01.nr3 ... p31.nr3 lie in its start directory, the working directory, where it also reads\n"
    "and writes quorvel.ini (the directories of floppies A: and B:, by default START\\a\\ and\n"
    "START\\b\\) and prints into quorvelprinter.txt. The window shows the two directories, each\n"
    "with a Browse button, and the EventLog of the requests served. Closing the window writes\n"
    "quorvel.ini. Any other argument is ignored.\n"
    "\n"
    "Exit status: 0; 1 when the server may not serve its start directory (another server\n"
    "serves it, it cannot be locked, or it does not exist; one line says which).\n"
    "\n"
    "Environment: QUORVEL_HTTP=[ADDRESS:]PORT serves the web console there (see\n"
    "quorvel-console --help).\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// A program of the GUI subsystem has no console of its own: what it prints goes to the
// handles it was given, else to the console of the program that started it, if any.
void reach_parent_console() {
    if (::GetStdHandle(STD_OUTPUT_HANDLE) == nullptr && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
}

// Standard error when there is one, else a message box: an operator started it from Explorer.
void tell_operator(const std::string& text) {
    if (::GetStdHandle(STD_ERROR_HANDLE) != nullptr) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    ::MessageBoxW(nullptr, quorvel::wide_text(text).c_str(), L"Quorvel", MB_OK | MB_ICONERROR);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    using namespace quorvel;
    reach_parent_console();
    if (const auto status = answer_information_arguments(__argc, __argv, "quorvel", help_text)) {
        std::fflush(stdout);
        return *status;
    }
#ifdef QUORVEL_WEB_CONSOLE
    // Made before the runtime, so that the observer outlives the runtime's server.
    std::unique_ptr<web::WebConsole> web;
#endif
    ServerRuntime runtime;
    if (const auto& refusal = runtime.refusal()) {
        tell_operator(refusal->text);
        return refusal->exit_status;
    }
#ifdef QUORVEL_WEB_CONSOLE
    // QUORVEL_HTTP=[ADDRESS:]PORT: the web console looks on; its address, or why it could not
    // start, shows as a status line of the window.
    std::vector<std::string> web_notes;
    web = web::start_web_console("quorvel", web::http_argument(0, nullptr),
                                 runtime.config().start_directory,
                                 [&](const std::string& line) { web_notes.push_back(line); });
    DialogWindow dialog(runtime, web ? &web->observer() : nullptr, std::move(web_notes));
#else
    DialogWindow dialog(runtime);
#endif
    dialog.run(instance);
    return 0;
}
