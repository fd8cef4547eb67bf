// NR3.DAT contents: network initialisation, then a boot with the first entry's signature and a
// return to system.
#include <algorithm>

#include "fuzz_sandbox.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/nr3_layout.hpp"
#include "protocol/task_codes.hpp"
#include "requests.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel;
    using namespace quorvel::fuzz;
    static Sandbox sandbox;
    sandbox.reset();
    sandbox.write(sandbox.start() / "a" / "NR3.DAT", {data, size});
    quorvel::SilentFrontEnd front_end;
    quorvel::Server server(front_end, sandbox.config(), sandbox.service());
    server.start_network();

    // The signature of the first entry, 255 past the end of the input.
    auto boot = request(task::network_boot, 0);
    for (std::size_t i = 0; i < dkboot_request::signature_size; ++i) {
        const std::size_t at = nr3::entries_offset + i;
        boot[dkboot_request::signature + i] = at < size ? data[at] : 0xFF;
    }
    sandbox.serve(server, boot);
    sandbox.serve(server, request(task::network_application, task::system));
    sandbox.check_confinement();
    return 0;
}
