// A station's file name and the name of the host file it stands for, both ways, so that every
// name a station creates is listed back to it with the bytes it was created with.
//
// On every host each station byte is its Windows-1252 character (0xE9 is "é", 0x80 is "€"),
// held in UTF-8 like every path of the core, and back: the file a station names CAFÉ.TXT is the
// host file "CAFÉ.TXT" that a file manager shows. A host name with a character the set cannot
// write has no station form. On POSIX hosts a host name that is no UTF-8 at all (the station's
// bytes themselves, as earlier versions stored them) is the station's bytes unchanged, so such
// a file is still listed and opened by the bytes it was made with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The host entry name for a station's name bytes, the name a new file gets; nullopt when the
// host cannot hold them as the name of a plain entry (a zero byte; on Windows also a control
// byte, or one of < > : " / \ | ? *, where the colon would name a stream of another file).
std::optional<std::string> host_name_for_station(std::string_view station_bytes);

// The name an earlier version gave the file of these station bytes, when it is another entry
// than host_name_for_station's and would be listed by these bytes: on POSIX hosts the bytes
// themselves when they are no UTF-8; on Windows none.
std::optional<std::string> former_host_name_for_station(std::string_view station_bytes);

// The station's bytes for a host entry name; nullopt when the name has none.
std::optional<std::string> station_name_for_host(std::string_view host_name);

// The host's own part (station_names_posix.cpp, station_names_win32.cpp).
namespace station_names_detail {

// Whether this host refuses the station byte in a file name, beside the zero byte.
bool refused_on_this_host(unsigned char byte);
// The station bytes of a host name that is no UTF-8; nullopt where the host has none.
std::optional<std::string> station_name_of_non_utf8(std::string_view host_name);

}  // namespace station_names_detail

}  // namespace quorvel
