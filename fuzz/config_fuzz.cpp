// quorvel.ini contents: read at start-up, written back at close, read again.
#include <cstdio>
#include <cstdlib>

#include "fuzz_sandbox.hpp"
#include "server/config_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel;
    static fuzz::Sandbox sandbox;
    sandbox.reset();
    const auto ini = sandbox.start() / "quorvel.ini";
    // The whole input becomes the ini file, including zero bytes and bytes that are not valid
    // text.
    sandbox.write(ini, {data, size});
    ServerConfig config = sandbox.config();
    read_config_file(ini.string(), config);
    SilentFrontEnd front_end;
    Server server(front_end, config, sandbox.service());
    server.start_network();
    // An empty mailbox write lets one visit run with nothing pending, so shut_down acts on a
    // server that has already ticked.
    sandbox.serve(server, {});
    server.shut_down();
    // Whatever the server wrote, it reads back unchanged.
    ServerConfig again = sandbox.config();
    read_config_file(ini.string(), again);
    // Only the two directories are compared; other settings may differ.
    if (again.system_directory != config.system_directory ||
        again.work_directory != config.work_directory) {
        std::fprintf(stderr, "quorvel.ini did not read back as written\n");
        std::abort();
    }
    sandbox.check_confinement();
    return 0;
}
