// A record file under chaenr: the first 7 bytes of the input give the requested length, the
// record number and the offset; the rest is the file.
#include "fuzz_sandbox.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/request_layout.hpp"
#include "protocol/task_codes.hpp"
#include "requests.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel;
    using namespace quorvel::fuzz;
    static Sandbox sandbox;
    if (size < 7) {
        return 0;
    }
    sandbox.reset();
    sandbox.write(sandbox.start() / "a" / "FUZZ.REC", {data + 7, size - 7});
    quorvel::SilentFrontEnd front_end;
    quorvel::Server server(front_end, sandbox.config(), sandbox.service());
    server.start_network();

    auto load = request(task::network_application, task::chaenr);
    set_descriptor(load, system_unit, "FUZZ", "REC");
    load[chaenr_request::requested_length] = data[0];
    load[chaenr_request::requested_length + 1] = data[1];
    load[chaenr_request::record_number] = data[2];
    load[chaenr_request::record_number + 1] = data[3];
    load[chaenr_request::offset] = data[4];
    load[chaenr_request::offset + 1] = data[5];
    load[chaenr_request::offset + 2] = data[6];
    sandbox.serve(server, load);
    sandbox.check_confinement();
    return 0;
}
