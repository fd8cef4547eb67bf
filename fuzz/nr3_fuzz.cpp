// NR3.DAT contents: network initialisation, then a boot with the first entry's signature and a
// return to system.
#include <algorithm>

#include "fuzz_sandbox.hpp"
#include "requests.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel::fuzz;
    static Sandbox sandbox;
    sandbox.reset();
    sandbox.write(sandbox.start() / "a" / "NR3.DAT", {data, size});
    SilentFrontEnd front_end;
    quorvel::Server server(front_end, sandbox.config());
    server.open_window();

    auto boot = request(0, 0);
    for (std::size_t i = 0; i < 32; ++i) {
        boot[11 + i] = 28 + i < size ? data[28 + i] : 0xFF;
    }
    sandbox.serve(server, boot);
    sandbox.serve(server, request(9, 0x32));
    sandbox.check_confinement();
    return 0;
}
