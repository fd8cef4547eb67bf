// chaenr and supenr: records of a record file (type 5), each kept in a chain of 512-byte blocks.
//
// The record file, little-endian inside: the DiskFileHeader at 0..127, the record directory
// at 128..1023 (224 entries of record number and first block), the chain table from 1024 (one
// 16-bit entry per block: the next block of a full block, or 0x8000 + the byte count of a
// record's last block).
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk/disk_state.hpp"
#include "exchange/request.hpp"
#include "protocol/disk_file_layout.hpp"
#include "protocol/request_layout.hpp"

namespace quorvel {

void chaenr(Request& request, DiskState& disk);
void supenr(Request& request, DiskState& disk);

}  // namespace quorvel
