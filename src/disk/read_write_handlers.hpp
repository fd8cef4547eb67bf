// Reading and writing an open logical file by offset: lirfi (0x28) and ecrfi (0x29).
#pragma once

#include <cstdint>

#include "disk/disk_state.hpp"
#include "exchange/request.hpp"
#include "protocol/request_layout.hpp"

namespace quorvel {

// Copies up to 24576 bytes of the file's data from an offset into the data area.
void lirfi(Request& request, DiskState& disk);
// Copies the data area into the file's data at an offset; a file that grows gets its new end
// position in its header. Success is answered only once the bytes are with the host.
void ecrfi(Request& request, DiskState& disk);

}  // namespace quorvel
