// The service cycle driven by its wakeups, with a clock and a directory watch of the test's own:
// no real waiting. The three ways of running against the same stations.
#include "server/service_loop.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/host_file.hpp"
#include "protocol/task_codes.hpp"
#include "server/server.hpp"
#include "support/busy_file.hpp"
#include "support/recording_front_end.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using time_point = ServiceClock::time_point;

const time_point t0 = time_point{} + 1h;

// What the test's watch reports at its next reading.
struct WatchReports {
    bool available = true;
    std::deque<int> stations;
    DirectoryWatch::Status status = DirectoryWatch::Status::ok;
    int set_up = 0;
};

class ScriptedWatch final : public DirectoryWatch {
  public:
    explicit ScriptedWatch(WatchReports& reports) : reports_(reports) {}
    WatchHandle handle() const override { return 42; }
    Status take_changes(const std::function<void(int)>& changed) override {
        for (int station : reports_.stations) {
            changed(station);
        }
        reports_.stations.clear();
        return std::exchange(reports_.status, Status::ok);
    }

  private:
    WatchReports& reports_;
};

// A log line or notice and the time it came, in microseconds after the start.
struct Event {
    long long at_us;
    std::string text;
    bool operator==(const Event&) const = default;
    friend void PrintTo(const Event& e, std::ostream* out) { *out << e.at_us << ": " << e.text; }
};

class TimedFrontEnd final : public RecordingFrontEnd {
  public:
    explicit TimedFrontEnd(const time_point& now) : now_(now) {}
    void append_log_line(std::string_view line) override {
        RecordingFrontEnd::append_log_line(line);
        events.push_back({at_us(), std::string(line)});
    }
    void show_notice(std::string_view title, std::string_view text) override {
        RecordingFrontEnd::show_notice(title, text);
        events.push_back({at_us(), "notice: " + std::string(text)});
        if (while_notice_shown) {
            std::exchange(while_notice_shown, nullptr)();
        }
    }
    void set_wakeup(std::optional<time_point> when) override {
        RecordingFrontEnd::set_wakeup(when);
        ++wakeups_armed;
    }
    long long at_us() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(now_ - t0).count();
    }

    std::vector<Event> events;
    int wakeups_armed = 0;
    std::function<void()> while_notice_shown;  // runs once, inside the next notice

  private:
    const time_point& now_;
};

class LoopHarness {
  public:
    LoopHarness() { write_file(dir.system_dir() / "NR3.DAT", nr3_dat({})); }

    // Opens the window (network initialisation starts the cycle) at t0.
    void open(ServiceMode mode) {
        ServiceOptions options;
        options.mode = mode;
        options.clock = [this] { return now; };
        options.watch = [this](const std::string& directory) -> std::unique_ptr<DirectoryWatch> {
            watched_directory = directory;
            if (!reports.available) {
                return nullptr;
            }
            ++reports.set_up;
            return std::make_unique<ScriptedWatch>(reports);
        };
        server = std::make_unique<Server>(front_end, dir.config(), std::move(options));
        server->start_network();
        front_end.events.clear();
    }

    // Runs every wakeup armed up to `until`, the clock at each armed time (or later).
    void run_until(time_point until) {
        while (front_end.wakeup && std::max(*front_end.wakeup, now) <= until) {
            now = std::max(now, *front_end.wakeup);
            ++wakes;
            server->wake();
        }
        now = until;
    }
    // A station writes its mailbox at `at`; the watch reports it at once (it wakes the server)
    // unless the write went behind its back.
    void post(time_point at, int station, const Bytes& bytes, bool reported = true) {
        run_until(at);
        write_file(dir.mailbox(station), bytes);
        if (reported) {
            reports.stations.push_back(station);
            ++wakes;
            server->wake();
        }
    }
    bool served(int station) { return read_file(dir.mailbox(station)).at(0) == 0; }

    TempStartDirectory dir;
    time_point now = t0;
    WatchReports reports;
    std::string watched_directory;
    TimedFrontEnd front_end{now};
    std::unique_ptr<Server> server;
    int wakes = 0;
};

const Bytes kodost = request(8, 0);
const Bytes unknown_code = request(16, 0);

// One script of stations, with every mailbox's bytes and what the server wrote and showed.
struct Outcome {
    std::vector<Event> events;
    std::vector<Bytes> mailboxes;
};

Outcome run_script(ServiceMode mode) {
    LoopHarness harness;
    write_file(harness.dir.mailbox(7), kodost);  // pending at start
    write_file(harness.dir.mailbox(3), Bytes(128, 0));
    harness.open(mode);
    harness.post(t0 + 200ms + 3us, 12, kodost);
    harness.post(t0 + 1500ms + 1us, 30, unknown_code);
    harness.post(t0 + 1500ms + 2us, 2, kodost);
    harness.post(t0 + 1500ms + 4us, 3, kodost);
    for (int i = 0; i < 5; ++i) {  // station 7 posts again at once on each reply
        harness.run_until(t0 + 3s + i * 300ms);
        harness.post(harness.now + 7us, 7, kodost);
    }
    harness.run_until(t0 + 6s);
    Outcome outcome{harness.front_end.events, {}};
    for (int station : {2, 3, 7, 12, 30}) {
        outcome.mailboxes.push_back(read_file(harness.dir.mailbox(station)));
    }
    EXPECT_EQ(harness.server->service().mode(), mode);
    return outcome;
}

TEST(ServiceLoop, RotationServesLikePollingTickForTick) {
    const Outcome polling = run_script(ServiceMode::polling);
    const Outcome rotation = run_script(ServiceMode::rotation);
    ASSERT_GE(polling.events.size(), 20u);
    EXPECT_EQ(polling.events.front(),
              (Event{35000, "poste 07: longueur=24 - tache reseau=8 - tache application=0"}));
    EXPECT_EQ(rotation.events, polling.events);
    EXPECT_EQ(rotation.mailboxes, polling.mailboxes);
}

TEST(ServiceLoop, ImmediateServesEachRequestAtOnceInTheOrderPosted) {
    const Outcome polling = run_script(ServiceMode::polling);
    const Outcome immediate = run_script(ServiceMode::immediate);
    EXPECT_EQ(immediate.mailboxes, polling.mailboxes);
    // The same lines, each request's group at the moment it was posted.
    std::vector<std::string> poste_lines;
    for (const Event& event : immediate.events) {
        if (event.text.starts_with("poste")) {
            poste_lines.push_back(std::to_string(event.at_us) + " " + event.text.substr(0, 8));
        }
    }
    EXPECT_EQ(poste_lines, (std::vector<std::string>{
                               "0 poste 07",  // pending at start
                               "200003 poste 12",
                               "1500001 poste 30",
                               "1500002 poste 02",
                               "1500004 poste 03",
                               "3000007 poste 07",
                               "3300007 poste 07",
                               "3600007 poste 07",
                               "3900007 poste 07",
                               "4200007 poste 07",
                           }));
    EXPECT_EQ(immediate.events.size(), polling.events.size());
}

TEST(ServiceLoop, IdleServerWakesOnceASecondAndOpensNoMailbox) {
    for (ServiceMode mode : {ServiceMode::rotation, ServiceMode::immediate}) {
        LoopHarness harness;
        for (int station = 1; station <= 31; ++station) {
            write_file(harness.dir.mailbox(station), Bytes(128, 0));
        }
        harness.open(mode);
        harness.run_until(t0 + 1s - 1us);  // the first look at every mailbox
        const long long visits = harness.server->service().visits();
        EXPECT_EQ(visits, 31);
        const int wakes = harness.wakes;
        harness.run_until(t0 + 61s - 1us);
        EXPECT_EQ(harness.wakes - wakes, 60) << service_mode_name(mode);
        EXPECT_EQ(harness.server->service().visits(), visits);
        EXPECT_TRUE(harness.front_end.events.empty());
        EXPECT_EQ(harness.server->service().mode(), mode);
    }
}

TEST(ServiceLoop, SweepCatchesAChangeTheWatchMissedAndFallsBackToPolling) {
    for (ServiceMode mode : {ServiceMode::rotation, ServiceMode::immediate}) {
        LoopHarness harness;
        harness.open(mode);
        harness.post(t0 + 2300ms + 1us, 11, kodost, /*reported=*/false);
        harness.run_until(t0 + 3s);  // the sweep
        EXPECT_FALSE(harness.served(11)) << service_mode_name(mode);
        EXPECT_EQ(harness.server->service().mode(), mode);
        // Still not reported once a report would have come.
        harness.run_until(t0 + 3s + report_delay);
        EXPECT_EQ(harness.server->service().mode(), ServiceMode::polling);
        ASSERT_EQ(harness.front_end.status_lines.size(), 2u);
        EXPECT_EQ(harness.front_end.status_lines[1],
                  "service: p11.nr3 a changé sans que la surveillance du répertoire le signale; "
                  "polling jusqu'à la fin");
        EXPECT_EQ(harness.front_end.watch_handle, std::nullopt);
        // Served on its own deadline of the polling rotation.
        harness.run_until(t0 + 3s + report_delay + 155ms);
        ASSERT_TRUE(harness.served(11)) << service_mode_name(mode);
        const Event& served = harness.front_end.events.front();
        EXPECT_EQ(served.text.substr(0, 8), "poste 11");
        if (mode == ServiceMode::rotation) {
            EXPECT_EQ(served.at_us % 155000, 11 * 5000);  // station 11's deadline
        }
        // For the rest of the run.
        harness.server->set_service_mode(ServiceMode::immediate);
        EXPECT_EQ(harness.server->service().mode(), ServiceMode::polling);
        EXPECT_EQ(harness.front_end.status_lines.back(),
                  "service: polling jusqu'à la fin (la surveillance du répertoire n'est pas "
                  "fiable)");
    }
}

TEST(ServiceLoop, ChangeReportedLateAfterTheSweepIsNoMiss) {
    for (ServiceMode mode : {ServiceMode::rotation, ServiceMode::immediate}) {
        LoopHarness harness;
        harness.open(mode);
        harness.post(t0 + 1s - 1us, 11, kodost, /*reported=*/false);
        harness.run_until(t0 + 1s + report_delay - 1ms);
        harness.reports.stations.push_back(11);  // the writer's report, behind its bytes
        harness.server->wake();
        harness.run_until(t0 + 2s);
        EXPECT_TRUE(harness.served(11)) << service_mode_name(mode);
        EXPECT_EQ(harness.server->service().mode(), mode);
        EXPECT_EQ(harness.front_end.status_lines.size(), 1u);
    }
}

class ServiceLoopWatched : public ::testing::TestWithParam<ServiceMode> {};

// A station that holds its mailbox so that the server cannot read it (a visit and a sweep meet
// it busy): the station stays marked, its request is served once it lets go, and the watch,
// which reported the change, is not blamed.
TEST_P(ServiceLoopWatched, MailboxHeldBusyByItsStationIsLookedAtAgainNotAMiss) {
    LoopHarness harness;
    harness.open(GetParam());
    harness.run_until(t0 + 700ms);
    write_file(harness.dir.mailbox(5), kodost);
    BusyFile busy(harness.dir.mailbox(5));
    if (!busy.held()) {
        GTEST_SKIP() << "this host refuses to hold a file for another program";
    }
    harness.reports.stations.push_back(5);
    harness.server->wake();
    harness.run_until(t0 + 1300ms);                 // a sweep meets it busy too
    EXPECT_TRUE(harness.front_end.events.empty());  // nothing served while held
    busy.release();
    harness.run_until(t0 + 4s);
    EXPECT_TRUE(harness.served(5));
    EXPECT_EQ(harness.server->service().mode(), GetParam());
    EXPECT_EQ(harness.front_end.status_lines,
              (std::vector<std::string>{service_status_line(GetParam())}));
}

// A mailbox that is no regular file (a folder, a link, a FIFO), there at the start or made while
// the server runs, is told once in every way of running: the watched ways glance at it, see that
// it is no file, and open it to learn why. Its station is never served through it.
class ServiceLoopEveryWay : public ::testing::TestWithParam<ServiceMode> {};

TEST_P(ServiceLoopEveryWay, AMailboxThatIsNoRegularFileIsToldOnce) {
    namespace fs = std::filesystem;
    struct Kind {
        const char* name;
        std::function<void(const fs::path& mailbox)> make;
    };
    std::vector<Kind> kinds = {{"folder", [](const fs::path& p) { fs::create_directory(p); }}};
#ifndef _WIN32  // links a test may make without privileges, FIFOs
    kinds.push_back({"link to a pending request", [](const fs::path& p) {
                         write_file(p.parent_path() / "elsewhere.nr3", kodost);
                         fs::create_symlink("elsewhere.nr3", p);
                     }});
    kinds.push_back({"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }});
#endif
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        LoopHarness harness;
        kind.make(harness.dir.mailbox(5));
        harness.open(GetParam());
        harness.run_until(t0 + 1500ms);
        kind.make(harness.dir.mailbox(6));  // made while it runs: the watch reports it
        harness.reports.stations.push_back(6);
        harness.server->wake();
        harness.run_until(t0 + 4s);
        for (int station : {5, 6}) {
            const std::string told = "service: " + mailbox_file_name(station) +
                                     " ne peut pas être ouvert (pas un fichier ordinaire";
            EXPECT_EQ(
                std::count_if(harness.front_end.status_lines.begin(),
                              harness.front_end.status_lines.end(),
                              [&](const std::string& line) { return line.starts_with(told); }),
                1)
                << ::testing::PrintToString(harness.front_end.status_lines);
        }
        for (const std::string& line : harness.front_end.log) {
            EXPECT_FALSE(line.starts_with("poste")) << line;  // nothing served through it
        }
        EXPECT_EQ(harness.server->service().mode(), GetParam());  // no miss of the watch
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, ServiceLoopEveryWay,
                         ::testing::Values(ServiceMode::polling, ServiceMode::rotation,
                                           ServiceMode::immediate),
                         [](const auto& param_info) {
                             return std::string(service_mode_name(param_info.param));
                         });

INSTANTIATE_TEST_SUITE_P(WatchedWays, ServiceLoopWatched,
                         ::testing::Values(ServiceMode::rotation, ServiceMode::immediate),
                         [](const auto& param_info) {
                             return std::string(service_mode_name(param_info.param));
                         });

TEST(ServiceLoop, WatchThatLosesChangesOrCannotBeSetUp) {
    {  // overflow: every mailbox is looked at, the watch is still trusted
        LoopHarness harness;
        harness.open(ServiceMode::rotation);
        harness.run_until(t0 + 500ms);
        write_file(harness.dir.mailbox(4), kodost);
        harness.reports.status = DirectoryWatch::Status::overflowed;
        harness.server->wake();
        harness.run_until(t0 + 655ms);
        EXPECT_TRUE(harness.served(4));
        EXPECT_EQ(harness.server->service().mode(), ServiceMode::rotation);
        harness.run_until(t0 + 5s);
        EXPECT_EQ(harness.front_end.status_lines.size(), 1u);
    }
    {  // the watch stops working
        LoopHarness harness;
        harness.open(ServiceMode::immediate);
        harness.run_until(t0 + 500ms);
        harness.reports.status = DirectoryWatch::Status::failed;
        harness.server->wake();
        EXPECT_EQ(harness.server->service().mode(), ServiceMode::polling);
        EXPECT_EQ(harness.front_end.status_lines.back(),
                  "service: la surveillance du répertoire de départ a cessé; polling jusqu'à la "
                  "fin");
    }
    {  // no watch at all
        LoopHarness harness;
        harness.reports.available = false;
        harness.open(ServiceMode::rotation);
        EXPECT_EQ(harness.watched_directory, harness.dir.path().string() + path_separator);
        EXPECT_EQ(harness.server->service().mode(), ServiceMode::polling);
        EXPECT_TRUE(harness.server->service().on_polling_for_good());
        EXPECT_EQ(harness.front_end.status_lines,
                  (std::vector<std::string>{
                      service_status_line(ServiceMode::rotation),
                      "service: le répertoire de départ ne peut pas être surveillé; polling "
                      "jusqu'à la fin"}));
        harness.run_until(t0 + 1s);
        EXPECT_EQ(harness.server->service().visits(), 200);  // every deadline
    }
}

TEST(ServiceLoop, BrowseSetsTheWatchUpAgainAndLooksAtEveryMailbox) {
    LoopHarness harness;
    harness.open(ServiceMode::rotation);
    harness.post(t0 + 400ms, 9, kodost, /*reported=*/false);
    EXPECT_EQ(harness.reports.set_up, 1);
    harness.front_end.choices.push_back(std::nullopt);
    harness.server->browse(Unit::work, harness.front_end.chooser());
    EXPECT_EQ(harness.reports.set_up, 2);
    EXPECT_TRUE(harness.front_end.cycle_running());
    harness.run_until(t0 + 400ms + 155ms);
    EXPECT_TRUE(harness.served(9));
    EXPECT_EQ(harness.server->service().mode(), ServiceMode::rotation);
}

TEST(ServiceLoop, OperatorSwitchesTheWayOfRunning) {
    LoopHarness harness;
    harness.open(ServiceMode::polling);
    EXPECT_EQ(harness.reports.set_up, 0);
    EXPECT_EQ(harness.front_end.watch_handle, std::nullopt);
    harness.run_until(t0 + 100ms);
    EXPECT_EQ(harness.server->service().visits(), 20);

    harness.server->set_service_mode(ServiceMode::immediate);
    EXPECT_EQ(harness.reports.set_up, 1);
    EXPECT_EQ(harness.front_end.watch_handle, 42);
    EXPECT_EQ(harness.front_end.status_lines.back(), service_status_line(ServiceMode::immediate));
    harness.post(t0 + 200ms, 20, kodost);  // after a first look at every mailbox
    EXPECT_TRUE(harness.served(20));

    harness.server->set_service_mode(ServiceMode::rotation);
    harness.post(t0 + 300ms + 1us, 20, kodost);
    harness.run_until(t0 + 300ms + 154ms);
    EXPECT_TRUE(harness.served(20));  // on its deadline within one rotation

    harness.server->set_service_mode(ServiceMode::polling);
    EXPECT_EQ(harness.front_end.watch_handle, std::nullopt);
    const long long visits = harness.server->service().visits();
    harness.run_until(t0 + 1454ms);
    EXPECT_EQ(harness.server->service().visits() - visits, 200);
}

TEST(ServiceLoop, OtherStationsAreServedWhileANoticeIsShown) {
    for (ServiceMode mode : {ServiceMode::rotation, ServiceMode::immediate}) {
        LoopHarness harness;
        harness.open(mode);
        harness.run_until(t0 + 200ms);
        harness.front_end.while_notice_shown = [&] {
            EXPECT_TRUE(harness.served(5));  // the reply is complete before the notice
            harness.post(harness.now + 1ms, 6, kodost);
            harness.run_until(harness.now + 155ms);
        };
        harness.post(t0 + 200ms + 1us, 5, unknown_code);
        harness.run_until(t0 + 600ms);
        EXPECT_TRUE(harness.served(6)) << service_mode_name(mode);
        std::vector<std::string> texts;
        for (const Event& event : harness.front_end.events) {
            texts.push_back(event.text.substr(0, 8));
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"poste 05", std::string(8, ' '),
                                                   "notice: ", "poste 06", std::string(8, ' ')}))
            << service_mode_name(mode);
    }
}

// The start directory renamed with another made in its place, or removed and made again: the
// loop stops for good with one notice and never serves the newcomer, not even after a browse.
TEST(ServiceLoop, StopsForGoodWhenTheStartDirectoryIsMovedOrRemoved) {
    namespace fs = std::filesystem;
    for (const ServiceMode mode : {ServiceMode::polling, ServiceMode::rotation}) {
        for (const bool removed : {false, true}) {
            const std::string name = std::string(removed ? "removed, " : "moved, ") +
                                     (mode == ServiceMode::polling ? "polling" : "rotation");
            LoopHarness harness;
            harness.open(mode);
            harness.run_until(t0 + 100ms);
            const fs::path start = harness.dir.path();
            const fs::path moved = start.string() + "moved";
            if (removed) {
                fs::remove_all(start);
                if (fs::exists(start)) {
                    continue;  // removal deferred while the server's handle is open (Wine)
                }
            } else {
                fs::rename(start, moved);
            }
            fs::create_directories(start / "a");
            write_file(start / "a" / "NR3.DAT", nr3_dat({}));
            harness.post(t0 + 200ms, 5, kodost);
            harness.run_until(t0 + 3s);
            EXPECT_FALSE(harness.served(5)) << name;
            EXPECT_FALSE(harness.front_end.cycle_running()) << name;
            ASSERT_EQ(harness.front_end.notices.size(), 1u) << name;
            EXPECT_EQ(harness.front_end.notices[0].text,
                      "ERREUR: le répertoire de départ " + start.string() +
                          (removed ? " a été supprimé; plus aucune station n'est servie."
                                   : " a été déplacé ou renommé; plus aucune station n'est "
                                     "servie. Relancez le serveur dans le répertoire voulu."))
                << name;
            harness.server->browse(Unit::work, harness.front_end.chooser());
            harness.run_until(t0 + 5s);
            EXPECT_FALSE(harness.served(5)) << name;
            EXPECT_FALSE(harness.front_end.cycle_running()) << name;
            std::error_code ignored;
            fs::remove_all(moved, ignored);
        }
    }
}

// A pending request in a mailbox the server may read but not write (its station's user made
// it so): skipped, and the operator is told once for that mailbox, in every way of running.
TEST(ServiceLoop, AnUnwritableMailboxIsToldOnce) {
    namespace fs = std::filesystem;
    for (const ServiceMode mode :
         {ServiceMode::polling, ServiceMode::rotation, ServiceMode::immediate}) {
        LoopHarness harness;
        write_file(harness.dir.mailbox(4), kodost);
        fs::permissions(harness.dir.mailbox(4),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        if (HostFile::open(harness.dir.mailbox(4).string(), HostFile::Mode::read_write)) {
            GTEST_SKIP() << "this process writes a read-only file (root, or Wine as root); the "
                            "end-to-end test runs the server as another user";
        }
        harness.open(mode);
        harness.post(t0 + 500ms, 9, kodost);
        harness.run_until(t0 + 3s);
        EXPECT_TRUE(harness.served(9));
        EXPECT_EQ(read_file(harness.dir.mailbox(4)), kodost);
        const auto& lines = harness.front_end.status_lines;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.starts_with("service: p04.nr3 porte une requête");
                                }),
                  1);
        fs::permissions(harness.dir.mailbox(4), fs::perms::owner_write, fs::perm_options::add);
    }
}

// A mailbox or a disk file that is there but cannot be opened (here a directory under its name):
// the operator is told why, once per file and reason however often it is met, outside the
// EventLog, whose lines stay those of a missing file.
TEST(ServiceLoop, AFileThatCannotBeOpenedIsToldOnceOutsideTheEventLog) {
    namespace fs = std::filesystem;
    struct Run {
        std::vector<std::string> log;
        std::vector<std::string> status_lines;
        std::string work_directory;
    };
    const auto run = [](bool there) {
        LoopHarness harness;
        if (there) {
            fs::create_directory(harness.dir.work_dir() / "DIR.BAS");
            fs::create_directory(harness.dir.mailbox(5));
        }
        harness.open(ServiceMode::polling);
        Bytes open_directory = request(task::network_application, task::ouvfl);
        set_descriptor(open_directory, 2, "DIR", "BAS");
        harness.post(t0 + 500ms, 9, open_directory);
        harness.run_until(t0 + 1s);
        EXPECT_TRUE(harness.served(9));
        harness.post(t0 + 1s, 9, open_directory);
        harness.run_until(t0 + 3s);  // p05.nr3 is visited at every turn of the 31 stations
        EXPECT_TRUE(harness.served(9));
        // Each run has a start directory of its own: the log names it START.
        std::vector<std::string> log = harness.front_end.log;
        const std::string start = harness.dir.path().string();
        for (std::string& line : log) {
            if (const auto at = line.find(start); at != std::string::npos) {
                line.replace(at, start.size(), "START");
            }
        }
        return Run{log, harness.front_end.status_lines, directory_text(harness.dir.work_dir())};
    };
    const Run missing = run(false);
    const Run there = run(true);
    EXPECT_EQ(there.log, missing.log);
    std::vector<std::string> told;
    std::copy_if(there.status_lines.begin(), there.status_lines.end(), std::back_inserter(told),
                 [&](const std::string& line) {
                     return std::find(missing.status_lines.begin(), missing.status_lines.end(),
                                      line) == missing.status_lines.end();
                 });
    ASSERT_EQ(told.size(), 2u) << ::testing::PrintToString(there.status_lines);
    // A directory opened for writing comes with the host's words on POSIX.
    EXPECT_TRUE(
        told[0].starts_with("service: p05.nr3 ne peut pas être ouvert (pas un fichier "
                            "ordinaire"))
        << told[0];
    EXPECT_EQ(told[1], "service: " + there.work_directory +
                           "DIR.BAS ne peut pas être ouvert (pas un fichier ordinaire)");
}

}  // namespace
}  // namespace quorvel::test
