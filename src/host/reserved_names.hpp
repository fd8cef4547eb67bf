// Windows gives some file names to devices in every directory: CON, PRN, AUX, NUL, COM1..COM9,
// LPT1..LPT9, CONIN$ and CONOUT$, whatever the letter case and whatever follows a full stop
// ("nul.dat" is the null device). A station's file name must never reach a device.
#pragma once

#include <string_view>

namespace quorvel {

// Whether the last component of path (after the last '/' or '\') is a device name on Windows.
bool names_reserved_device(std::string_view path);

}  // namespace quorvel
