// The cost of one polling deadline when nothing is asked (the service loop's wakeup and its
// visit): a station without a mailbox, and a mailbox present but not pending. And the glance
// the watched ways take at a mailbox the watch reported before they open it: one that holds a
// request's bytes (no more than open, read, close) and an empty one (its type is asked too, so
// that a folder, a link or a FIFO under its name is told).
#include <benchmark/benchmark.h>

#include "exchange/station_mailbox.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/task_codes.hpp"
#include "server/server.hpp"
#include "support/recording_front_end.hpp"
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

}  // namespace
