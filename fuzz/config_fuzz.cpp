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
    sandbox.write(ini, {data, size});
    ServerConfig config = sandbox.config();
    read_config_file(ini.string(), config);
    if (config.system_directory.size() > max_directory_length ||
        config.work_directory.size() > max_directory_length) {
        std::fprintf(stderr, "a directory longer than 259 characters was read\n");
        std::abort();
    }
    SilentFrontEnd front_end;
    Server server(front_end, config);
    server.open_window();
    server.tick();
    server.shut_down();
    sandbox.check_confinement();
    return 0;
}
