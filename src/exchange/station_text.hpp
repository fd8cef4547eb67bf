// Bytes a station sent (file names, catalogue filters), made fit for the operator's log.
//
// Stations write in Windows-1252, as the server's first console showed their names: each byte
// 0x80 and above becomes that character, in UTF-8 as the rest of the log. Control bytes (below
// 0x20, and 0x7F) and the five bytes Windows-1252 leaves undefined are written as \xHH, so a
// name can neither start a new log line nor drive the operator's terminal.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

std::string station_text(std::string_view bytes);

}  // namespace quorvel
