// Saves a picture of the console window after it served a station: window_snapshot OUT.png.
// Run it under a real display server (e.g. xvfb-run) for the platform's own decorations-free
// rendering of the widgets.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "console_window.hpp"
#include "support/temp_directory.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    quorvel::use_window_style();
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_snapshot OUT.png\n");
        return 2;
    }
    using namespace quorvel::test;
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({{"DEMO", 1, "DEMO", "BIN"}}));
    write_file(dir.mailbox(1), request(8, 0));
    quorvel::ConsoleWindow window(dir.config());
    window.front_end().set_notice_hook([](const QString&, const QString&) {});
    window.show();

    QElapsedTimer waited;
    waited.start();
    while (read_file(dir.mailbox(1)).at(0) != 0 && !waited.hasExpired(5000)) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QApplication::processEvents();
    const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
    window.close();
    return saved ? 0 : 1;
}
