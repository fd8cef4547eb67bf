// What the disk commands keep between ticks: the open logical files, the HeaderBuffer and each
// station's open listing.
#pragma once

#include "disk/catalogue_cursor.hpp"
#include "disk/disk_file_header.hpp"
#include "disk/logical_file_table.hpp"

namespace quorvel {

struct DiskState {
    LogicalFileTable logical_files;
    HeaderBuffer header_buffer;
    CatalogueCursors catalogue_cursors;  // per station, between catp and cats
};

}  // namespace quorvel
