// Windows gives some file names to devices in every directory: CON, PRN, AUX, NUL, COM0..COM9,
// LPT0..LPT9, COM¹ COM² COM³ LPT¹ LPT² LPT³ (superscript digits), CONIN$ and CONOUT$, whatever
// the letter case and whatever follows a full stop ("nul.dat" is the null device). A colon in a
// name is read as a stream of a file ("X.TXT:S" is a hidden part of X.TXT). A station's file
// name must never reach a device or a stream.
#pragma once

#include <string_view>

namespace quorvel {

// Whether the last component of path (after the last '/' or '\') is a device name on Windows.
bool names_reserved_device(std::string_view path);

// Whether the last component of path holds a colon, which Windows reads as a stream name.
bool names_stream(std::string_view path);

}  // namespace quorvel
