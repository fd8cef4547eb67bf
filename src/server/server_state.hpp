// Everything the server keeps between ticks.
#pragma once

#include <array>
#include <string>

#include "boot/application_table.hpp"
#include "console/server_config.hpp"
#include "disk/catalogue_cursor.hpp"
#include "disk/disk_file_header.hpp"
#include "disk/logical_file_table.hpp"

namespace quorvel {

struct ServerState {
    ServerConfig config;
    int current_station = 0;  // 0 before the first tick, then 1..31
    ApplicationTable applications;
    CurrentApplications current_application{};
    LogicalFileTable logical_files;
    HeaderBuffer header_buffer;
    CatalogueCursors catalogue_cursors;  // per station, between catp and cats
};

}  // namespace quorvel
