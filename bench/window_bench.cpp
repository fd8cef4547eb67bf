// The console window under load: the cycle's tick rate with 31 busy stations, and the cost of one
// EventLog line once the log holds a million lines. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <string>

#include "exchange/event_log.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/task_codes.hpp"
#include "qt_server_window.hpp"
#include "server/server.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::test {
namespace {

constexpr int stations = mailbox::last_station;

// Resident and peak resident memory of this process, in MiB.
double status_mib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
        }
    }
    return 0;
}

void run_events_for(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Every station posts a new request as soon as its previous one is answered; the window's own
// timer runs the ticks. Notices (codes this build does not serve yet) are counted, not shown.
void BM_CycleWith31BusyStations(benchmark::State& state) {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    const Bytes kodost = request(task::network_disk_emulation, 0);
    for (int station = 1; station <= stations; ++station) {
        write_file(dir.mailbox(station), kodost);
    }
    ServerRuntime runtime(dir.config());
    QtServerWindow window(runtime);
    long long notices = 0;
    window.front_end().set_notice_hook([&](const QString&, const QString&) { ++notices; });
    window.show();

    long long reposted = 0;
    QTimer stations_poll;
    QObject::connect(&stations_poll, &QTimer::timeout, [&] {
        for (int station = 1; station <= stations; ++station) {
            const Bytes bytes = read_file(dir.mailbox(station));
            if (!bytes.empty() && bytes[0] == 0) {
                write_file(dir.mailbox(station), kodost);
                ++reposted;
            }
        }
    });
    stations_poll.start(20);  // a station's turn comes every 31 ticks, about 155 ms
    run_events_for(std::chrono::milliseconds(500));  // warm-up

    for (auto _ : state) {
        const long long ticks_before = window.mailbox_visits();
        const long long served_before = reposted;
        QElapsedTimer clock;
        clock.start();
        run_events_for(std::chrono::seconds(3));
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["ticks_per_s"] =
            static_cast<double>(window.mailbox_visits() - ticks_before) / seconds;
        state.counters["requests_per_s"] = static_cast<double>(reposted - served_before) / seconds;
    }
    state.counters["notices"] = static_cast<double>(notices);
    state.counters["log_lines"] = static_cast<double>(window.log_view().lines().size());
    window.close();
}
BENCHMARK(BM_CycleWith31BusyStations)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One log line (append, scroll to it, repaint the list, then the events it posted) after a
// million lines.
void BM_LogLineAfterMillionLines(benchmark::State& state) {
    TempStartDirectory dir;  // no NR3.DAT: no tick runs meanwhile
    ServerRuntime runtime(dir.config());
    QtServerWindow window(runtime);
    window.show();
    run_events_for(std::chrono::milliseconds(50));
    auto* model = qobject_cast<LogModel*>(window.log_view().model());
    for (int i = 0; i < 1'000'000; ++i) {
        model->append(i % 2 == 0
                          ? QStringLiteral("poste %1: longueur=24 - tache reseau=8 - tache "
                                           "application=0")
                                .arg(i % 31 + 1, 2, 10, QLatin1Char('0'))
                          : QString(16, ' ') + QStringLiteral("kodost = emulation disque Thomson"));
        if (i % 1000 == 0) {
            QCoreApplication::processEvents();  // as between ticks
        }
    }
    window.server().log().line(0, "");  // the first line after filling lays the list out
    for (auto _ : state) {
        window.server().log().line(handler_indent, "kodost = emulation disque Thomson");
        QCoreApplication::processEvents();  // what the line left for the event loop
    }
    state.counters["lines"] = static_cast<double>(window.log_view().lines().size());
    state.counters["rss_MiB"] = status_mib("VmRSS");
    state.counters["peak_rss_MiB"] = status_mib("VmHWM");
    window.close();
}
BENCHMARK(BM_LogLineAfterMillionLines)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel::test

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    quorvel::use_window_style();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
