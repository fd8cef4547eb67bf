// What a handle opened on a directory as itself (FILE_FLAG_BACKUP_SEMANTICS) tells without
// asking the volume: its basic information and its file index. Under Wine the volume's serial
// number is a round trip to another process; these two come from the handle alone. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace quorvel {

struct DirectoryHandleFacts {
    FILE_BASIC_INFO basic;
    std::uint64_t index;
};

// nullopt when handle is no directory or cannot be asked.
std::optional<DirectoryHandleFacts> directory_handle_facts(HANDLE handle);

}  // namespace quorvel
