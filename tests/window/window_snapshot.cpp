// Saves a picture of the console window after it served a station: window_snapshot OUT.png.
// Run it under a real display server (e.g. xvfb-run) for the platform's own decorations-free
// rendering of the widgets.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>

#include "qt_server_window.hpp"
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
    write_file(dir.system_dir() / "DEMO.BIN", disk_file(Bytes(280, 0x5A), 2));
    // Station 1 boots its application, station 2 asks for the date.
    Bytes boot = request(0, 0, 64, 43);
    const std::string signature = "DEMO";
    std::fill(boot.begin() + 11, boot.begin() + 43, ' ');
    std::copy(signature.begin(), signature.end(), boot.begin() + 11);
    write_file(dir.mailbox(1), boot);
    write_file(dir.mailbox(2), request(9, 0x20, 64, 12));
    quorvel::ServerRuntime runtime(dir.config());
    quorvel::QtServerWindow window(runtime);
    window.show();

    QElapsedTimer waited;
    waited.start();
    const auto served = [&](int station) { return read_file(dir.mailbox(station)).at(0) == 0; };
    while (!(served(1) && served(2)) && !waited.hasExpired(5000)) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QApplication::processEvents();
    const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
    window.close();
    return saved ? 0 : 1;
}
