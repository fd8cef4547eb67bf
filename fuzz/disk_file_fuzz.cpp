// A disk file's header and data under ouvfl, ouvfe, lirfi, ecrfi, resfi and chbin. The first
// bytes of the input choose offsets and counts; the rest is the file.
#include "fuzz_sandbox.hpp"
#include "requests.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel::fuzz;
    static Sandbox sandbox;
    if (size < 8) {
        return 0;
    }
    sandbox.reset();
    sandbox.write(sandbox.start() / "b" / "FUZZ.DAT", {data + 8, size - 8});
    SilentFrontEnd front_end;
    quorvel::Server server(front_end, sandbox.config());
    server.open_window();

    for (const int open_code : {0x24, 0x25}) {  // ouvfl, ouvfe
        auto open = request(9, static_cast<std::uint8_t>(open_code));
        set_descriptor(open, 2, "FUZZ", "DAT");
        const auto opened = sandbox.serve(server, open);
        const std::uint8_t number = opened.size() > 66 ? opened[66] : 0;

        auto read = request(9, 0x28);  // lirfi
        read[4] = data[0] & 0x7F;
        read[5] = data[1];
        read[11] = number;
        read[12] = data[2] & 0x01;
        read[13] = data[3];
        read[14] = data[4];
        sandbox.serve(server, read);

        auto write = request(9, 0x29, 128 + data[5]);  // ecrfi
        write[4] = 0;
        write[5] = data[5];
        write[11] = number;
        write[13] = data[6];
        write[14] = data[7];
        sandbox.serve(server, write);

        auto close = request(9, 0x2A);  // ferfi
        close[11] = number;
        sandbox.serve(server, close);
    }
    sandbox.serve(server, request(9, 0x2B));  // resfi
    auto load = request(9, 0x37);             // chbin
    set_descriptor(load, 2, "FUZZ", "DAT");
    sandbox.serve(server, load);
    sandbox.check_confinement();
    return 0;
}
