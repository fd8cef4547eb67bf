// Opening the host file that a FileDescriptorField names. Every disk file a station opens,
// creates, loads or appends to is opened here, and never through a link at the last component
// of its path: an entry of the unit swapped for a link between the look at the station's name
// and the open is refused (a link inside the unit is opened at where it leads).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "disk/file_descriptor.hpp"
#include "exchange/request.hpp"
#include "host/host_file.hpp"

namespace quorvel {

// The existing regular file the descriptor names, opened in mode (read or read_write); nullopt
// for a missing file, a name that would leave the unit directory, a directory or any other
// entry that is not a plain file (a FIFO would block the server), or a refused open. An open
// that failed for another reason than a missing file is added to failed_opens.
std::optional<HostFile> open_existing_disk_file(const FileDescriptor& file, HostFile::Mode mode,
                                                std::vector<FailedOpen>& failed_opens);

// The file crefi makes: an existing regular file of that name emptied down to header, or a new
// file holding header. nullopt when the name would leave the unit directory, names something
// other than a plain file (a dangling link included), or the host refuses the open or the
// header; then no file is left that was made here, and an existing file keeps its data. An open
// that failed for another reason than a missing file is added to failed_opens, a refused header
// to failed_writes.
std::optional<HostFile> create_disk_file(const FileDescriptor& file,
                                         std::span<const std::uint8_t> header,
                                         std::vector<FailedOpen>& failed_opens,
                                         std::vector<FailedWrite>& failed_writes);

}  // namespace quorvel
