// A whole request: arbitrary mailbox bytes served once in a fresh start directory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_sandbox.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The sandbox is built once per process and reset lays the start directory out again for every
    // input, so no run sees files an earlier input left.
    static quorvel::fuzz::Sandbox sandbox;
    sandbox.reset();
    quorvel::SilentFrontEnd front_end;
    quorvel::Server server(front_end, sandbox.config(), sandbox.service());
    server.start_network();

    const std::vector<std::uint8_t> request(data, data + size);
    const auto after = sandbox.serve(server, request);
    // Only a first byte other than zero followed by a zero byte counts as pending: bytes 3, 0
    // pend, while 3, 1 or 0, 0 or a single byte do not.
    const bool pending = size >= 2 && data[0] != 0 && data[1] == 0;
    // With nothing pending, the whole mailbox read back must still equal the input byte for byte.
    if (!pending && sandbox.read(sandbox.mailbox()) != request) {
        std::fprintf(stderr, "a mailbox without a pending request was changed\n");
        std::abort();
    }
    sandbox.check_confinement();
    return 0;
}
