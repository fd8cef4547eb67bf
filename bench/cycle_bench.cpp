// The cost of one polling deadline when nothing is asked (the service loop's wakeup and its
// visit): a station without a mailbox, and a mailbox present but not pending. And the glance
// the watched ways take at a mailbox the watch reported before they open it: one that holds a
// request's bytes (no more than open, read, close) and an empty one (its type is asked too, so
// that a folder, a link or a FIFO under its name is told). Beside them, what a request that
// names a file of a unit adds: the look at the unit as it is now, and a whole ouvfl of a file of
// B: served in its tick.
#include <benchmark/benchmark.h>

#include "exchange/station_mailbox.hpp"
#include "host/unit_reach.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/task_codes.hpp"
#include "server/server.hpp"
#include "support/disk_station.hpp"
#include "support/recording_front_end.hpp"
#include "support/station_harness.hpp"
#include "support/stepped_service.hpp"
#include "support/temp_directory.hpp"

namespace {

using namespace quorvel;
using namespace quorvel::test;

void run_ticks(benchmark::State& state, bool mailboxes_present) {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    if (mailboxes_present) {
        for (int station = mailbox::first_station; station <= mailbox::last_station; ++station) {
            // served, not pending
            write_file(dir.mailbox(station),
                       request(task::network_application, task::date, mailbox::block_size, 0));
        }
    }
    RecordingFrontEnd front_end;
    SteppedService stepped;
    Server server(front_end, dir.config(), stepped.options());
    server.start_network();
    for (auto _ : state) {
        stepped.step(server);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TickMissingMailbox(benchmark::State& state) {
    run_ticks(state, false);
}
void BM_TickMailboxNotPending(benchmark::State& state) {
    run_ticks(state, true);
}

void glance(benchmark::State& state, const Bytes& bytes) {
    TempStartDirectory dir;
    write_file(dir.mailbox(1), bytes);
    const std::string path = dir.mailbox(1).string();
    for (auto _ : state) {
        benchmark::DoNotOptimize(StationMailbox::glance(path));
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_GlanceMailboxNotPending(benchmark::State& state) {
    glance(state, request(task::network_application, task::date, mailbox::block_size, 0));
}
void BM_GlanceEmptyMailbox(benchmark::State& state) {
    glance(state, {});
}

BENCHMARK(BM_TickMissingMailbox);
BENCHMARK(BM_TickMailboxNotPending);
BENCHMARK(BM_GlanceMailboxNotPending);
BENCHMARK(BM_GlanceEmptyMailbox);

void BM_UnitReachOfB(benchmark::State& state) {
    TempStartDirectory dir;
    const ServerConfig config = dir.config();
    for (auto _ : state) {
        benchmark::DoNotOptimize(unit_reach(config.work_directory, config.start_directory));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnitReachOfB);

// The look at an entry of B: that every open, creation and catalogue entry takes: one lstat for
// an ordinary file.
void BM_EntryInUnitOfAFileOfB(benchmark::State& state) {
    TempStartDirectory dir;
    const ServerConfig config = dir.config();
    write_file(dir.work_dir() / "FILE.DAT", disk_file(Bytes(100, 1)));
    const std::string path = (dir.work_dir() / "FILE.DAT").string();
    for (auto _ : state) {
        benchmark::DoNotOptimize(entry_in_unit(config.work_directory, path));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EntryInUnitOfAFileOfB);

// ouvfl of B:FILE.DAT, then ferfi, each served in its own tick (the mailbox written as a station
// writes it).
void BM_OuvflAndFerfiOfAFileOfB(benchmark::State& state) {
    StationHarness harness;
    write_file(harness.dir().work_dir() / "FILE.DAT", disk_file(Bytes(100, 1)));
    for (auto _ : state) {
        const Bytes opened = harness.serve(1, file_request(task::ouvfl, work_unit, "FILE", "DAT"));
        harness.serve(1, number_request(task::ferfi, opened.at(mailbox::reply + 2)));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_OuvflAndFerfiOfAFileOfB);

}  // namespace
