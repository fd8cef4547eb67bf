// Everything the server keeps between ticks: the run's directories, the station whose turn it
// is, and the state of each command family.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "boot/application_table.hpp"
#include "disk/disk_state.hpp"
#include "exchange/server_config.hpp"

namespace quorvel {

class NetworkObserver;

// A handler of a family receives its part (BootState or DiskState) of the one ServerState.
struct ServerState : BootState, DiskState {
    ServerConfig config;
    int current_station = 0;  // 0 before the first tick, then 1..31
    // Told of every request served; none by default (see server/network_observer.hpp).
    NetworkObserver* observer = nullptr;
    // Kept for the observer only: the station that opened each logical file number (0: none
    // known) and the name it was opened by, and the stations that booted an application since
    // the start.
    std::array<std::uint8_t, 256> file_opener{};
    std::array<std::string, 256> file_opened_as{};
    std::array<bool, 32> booted{};
};

}  // namespace quorvel
