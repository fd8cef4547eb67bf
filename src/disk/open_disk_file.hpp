// Opening the host file that a FileDescriptorField names.
#pragma once

#include <optional>

#include "disk/file_descriptor.hpp"
#include "host/host_file.hpp"

namespace quorvel {

// The existing regular file the descriptor names, opened in mode (read or read_write); nullopt
// for a missing file, a name that would leave the unit directory, a directory or any other
// entry that is not a plain file (a FIFO would block the server), or a refused open.
std::optional<HostFile> open_existing_disk_file(const FileDescriptor& file, HostFile::Mode mode);

// The file crefi makes, created or emptied; nullopt when the name would leave the unit
// directory, names something other than a plain file, or the host refuses.
std::optional<HostFile> create_disk_file(const FileDescriptor& file);

}  // namespace quorvel
