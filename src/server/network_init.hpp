// Network initialisation: NR3.DAT into the ApplicationTable, the result in the EventLog.
#pragma once

#include <string>

#include "exchange/event_log.hpp"
#include "server/server_state.hpp"

namespace quorvel {

// NR3.DAT's path: the system directory followed by "nr3.dat"; on a host that tells case apart,
// a file of that name in another case ("NR3.DAT") is found too.
std::string nr3_dat_path(const ServerConfig& config);

// The status line that follows a failed initialisation (the EventLog keeps its own lines): how
// to make a start directory to try the server, quorvel-disk demo into the start directory, then
// its a/ chosen for A:. disk_tool is the command that starts quorvel-disk.
std::string demo_hint_line(const ServerConfig& config, const std::string& disk_tool);
// The same with the command of this host: the bare name where PATH finds the tool, else the
// full path of the one beside the running program.
std::string demo_hint_line(const ServerConfig& config);

// Reads NR3.DAT, logs the outcome and, on success, empties the LogicalFileTable (closing the
// files it held). Returns whether the cycle may start.
bool initialise_network(ServerState& server, EventLog& log);

}  // namespace quorvel
