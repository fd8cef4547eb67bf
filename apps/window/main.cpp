// quorvel: the server with its console window. The start directory is the working directory;
// the command line is not used. The exit status is 0, or 1 when another server already serves
// the start directory.
#include <QApplication>

#include "console_window.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return quorvel::run_quorvel();
}
