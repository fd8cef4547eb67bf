// A station's file name and the name of the host file it stands for, both ways, so that every
// name a station creates is listed back to it with the bytes it was created with.
//
// POSIX: the bytes are the host name, unchanged. Windows: each byte is the Windows-1252
// character of that byte (0xE9 is "é", 0x80 is "€"), held in UTF-8 like every path of the core,
// and back; a host name with a character the set cannot write has no station form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The host entry name for a station's name bytes; nullopt when the host cannot hold them as
// the name of a plain entry (Windows: a control byte, or one of < > : " / \ | ? *; the colon
// would name a stream of another file).
std::optional<std::string> host_name_for_station(std::string_view station_bytes);

// The station's bytes for a host entry name; nullopt when the name has none.
std::optional<std::string> station_name_for_host(std::string_view host_name);

}  // namespace quorvel
