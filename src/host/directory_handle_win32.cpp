/*
 * Fills DirectoryHandleFacts from a handle. GetFileInformationByHandleEx gives the basic
 * information and rules out non-directories, then NtQueryInformationFile gives the file index;
 * either failing gives nullopt.
 */
#include "host/directory_handle_win32.hpp"

#include <winternl.h>

namespace quorvel {

std::optional<DirectoryHandleFacts> directory_handle_facts(HANDLE handle) {
    DirectoryHandleFacts facts{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &facts.basic, sizeof facts.basic) ||
        (facts.basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::nullopt;
    }
    IO_STATUS_BLOCK status{};
    FILE_INTERNAL_INFORMATION index{};
    if (!NT_SUCCESS(::NtQueryInformationFile(handle, &status, &index, sizeof index,
                                             FileInternalInformation))) {
        return std::nullopt;
    }
    // IndexNumber is signed in the NT structure; it is kept as its unsigned bit pattern.
    facts.index = static_cast<std::uint64_t>(index.IndexNumber.QuadPart);
    return facts;
}

}  // namespace quorvel
