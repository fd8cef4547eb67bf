// quorvel: the server with its console window. The start directory is the working directory.
// --help and --version print and end; any other argument is ignored. The exit status is 0, 1
// when the server may not serve its start directory (another server serves it, it cannot be
// locked, or it does not exist), or 3 when no display can be used: each time one line on stderr
// says why, instead of Qt's abort.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "information_arguments.hpp"
#include "qt_server_window.hpp"

namespace {

constexpr const char* help_text =
    "Usage: quorvel [--help | --version]\n"
    "\n"
    "The nanoréseau server with its console window. It serves the stations whose mailboxes\n"
    "p01.nr3 ... p31.nr3 lie in its start directory, the working directory, where it also reads\n"
    "and writes quorvel.ini (the directories of floppies A: and B:, by default START/a/ and\n"
    "START/b/) and prints into quorvelprinter.txt. The window shows the two directories, each\n"
    "with a Browse button, and the EventLog of the requests served. Closing the window writes\n"
    "quorvel.ini. Any other argument is ignored.\n"
    "\n"
    "Exit status: 0; 1 when the server may not serve its start directory (another server\n"
    "serves it, it cannot be locked, or it does not exist); 3 when no display can be used\n"
    "(one line on standard error says why).\n"
    "\n"
    "Environment: QUORVEL_HTTP=[ADDRESS:]PORT serves the web console there (see\n"
    "quorvel-console --help).\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

constexpr int no_display_status = 3;

// What Qt reported while its platform started; the first message names the cause of a failure.
std::vector<std::string>& start_up_messages() {
    static std::vector<std::string> messages;
    return messages;
}

// While the platform starts: keeps the messages, and turns Qt's fatal end (no platform could
// start) into one line and exit status 3.
void start_up_message_handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        const std::string cause =
            start_up_messages().empty() ? message.toStdString() : start_up_messages().front();
        std::fprintf(stderr, "quorvel: no usable display (%s)\n", cause.c_str());
        std::_Exit(no_display_status);
    }
    start_up_messages().push_back(message.toStdString());
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto status =
            quorvel::answer_information_arguments(argc, argv, "quorvel", help_text)) {
        return *status;
    }
    qInstallMessageHandler(start_up_message_handler);
    QApplication app(argc, argv);
    qInstallMessageHandler(nullptr);
    // The messages of a start that went well are shown as Qt would have shown them.
    for (const std::string& message : start_up_messages()) {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    return quorvel::run_quorvel();
}
