// The commands that hand out, free and describe logical file numbers: ouvfl (0x24), ouvfe
// (0x25), crefi (0x27), ferfi (0x2A), resfi (0x2B), relfi (0x2C) and supfi (0x2D).
#pragma once

#include "disk/disk_state.hpp"
#include "exchange/request.hpp"
#include "protocol/request_layout.hpp"

namespace quorvel {

// Opens an existing file for reading only.
void ouvfl(Request& request, DiskState& disk);
// Opens an existing file for reading and writing.
void ouvfe(Request& request, DiskState& disk);
// Creates a file, or empties an existing one, with a fresh header of the requested type and mode.
void crefi(Request& request, DiskState& disk);
// Closes the file of a logical file number; always answers success.
void ferfi(Request& request, DiskState& disk);
// Opens nothing: echoes number 1 and the type, mode and end position of the HeaderBuffer.
void resfi(Request& request, DiskState& disk);
// Answers success and does nothing else.
void relfi(Request& request, DiskState& disk);
// Deletes nothing: always answers ERR_NOT_FOUND.
void supfi(Request& request, DiskState& disk);

}  // namespace quorvel
