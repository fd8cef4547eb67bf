// Windows has no side of the server-process driver yet: starting a server reports so.
#include <stdexcept>

#include "server_process.hpp"

namespace quorvel::client {

struct ServerProcess::Host {};

ServerProcess::ServerProcess(const std::filesystem::path&, const std::filesystem::path&,
                             const ServerOptions& options)
    : options_(options), host_(std::make_unique<Host>()) {
    throw std::runtime_error("starting a server process is not available on Windows yet");
}

ServerProcess::~ServerProcess() = default;

void ServerProcess::wait_for_streams() {}

void ServerProcess::command(const std::string&) {}

int ServerProcess::wait_for_exit(std::chrono::milliseconds) {
    return -1;
}

void ServerProcess::send_signal(int) {}

long ServerProcess::pid() const {
    return -1;
}

long ServerProcess::open_descriptors() const {
    return -1;
}

long ServerProcess::resident_kib() const {
    return -1;
}

}  // namespace quorvel::client
