// A record file under chaenr: the first 7 bytes of the input give the requested length, the
// record number and the offset; the rest is the file.
#include "fuzz_sandbox.hpp"
#include "requests.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel::fuzz;
    static Sandbox sandbox;
    if (size < 7) {
        return 0;
    }
    sandbox.reset();
    sandbox.write(sandbox.start() / "a" / "FUZZ.REC", {data + 7, size - 7});
    SilentFrontEnd front_end;
    quorvel::Server server(front_end, sandbox.config());
    server.open_window();

    auto load = request(9, 0x41);
    set_descriptor(load, 1, "FUZZ", "REC");
    load[4] = data[0];
    load[5] = data[1];
    load[23] = data[2];
    load[24] = data[3];
    load[25] = data[4];
    load[26] = data[5];
    load[27] = data[6];
    sandbox.serve(server, load);
    sandbox.check_confinement();
    return 0;
}
