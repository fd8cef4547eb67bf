// The cost of one polling deadline when nothing is asked (the service loop's wakeup and its
// visit): a station without a mailbox, and a mailbox present but not pending.
#include <benchmark/benchmark.h>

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

BENCHMARK(BM_TickMissingMailbox);
BENCHMARK(BM_TickMailboxNotPending);

}  // namespace
