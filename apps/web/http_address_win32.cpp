/*
 * Handles the token file on Windows. Reading refuses anything but a plain disk file, opened
 * without following reparse points. Writing builds a protected access list for the current user
 * from the process token and creates the file with that list.
 */
#include <windows.h>

#include <sddl.h>

#include <memory>
#include <vector>

#include "host/host_path.hpp"
#include "http_address.hpp"

namespace quorvel::web {

namespace {

// "D:P(A;;FA;;;SID)": a protected access list (nothing inherited from the folder) that lets
// the process's own user, alone, do anything with the file.
std::wstring owner_only_descriptor() {
    // An empty descriptor, returned on any failure, makes write_token_file refuse to write.
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    // The first GetTokenInformation call only learns the buffer size; size stays 0 if even that
    // fails, and the descriptor is then left empty.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::wstring descriptor;
    LPWSTR sid = nullptr;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
        descriptor = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
        ::LocalFree(sid);
    }
    ::CloseHandle(token);
    return descriptor;
}

}  // namespace

std::optional<std::string> token_file_bytes(const std::string& path, std::size_t limit,
                                            std::string& refused) {
    // The name itself, not what a link under it points at.
    const std::wstring wide = host_path(path).wstring();
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A missing file or folder is no refusal and leaves the reason empty; any other error is.
        refused = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? "" : "illisible";
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    BY_HANDLE_FILE_INFORMATION information{};
    // GetFileType screens out pipes and devices, and the attributes screen out folders and reparse
    // points opened as themselves.
    if (::GetFileType(file) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        refused = "pas un fichier ordinaire";
    } else {
        std::string text(limit + 1, '\0');
        DWORD got = 0;
        // One read of up to limit + 1 bytes; the caller treats more than limit bytes as too large.
        if (::ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) {
            text.resize(got);
            bytes = std::move(text);
        } else {
            refused = "illisible";
        }
    }
    ::CloseHandle(file);
    return bytes;
}

bool write_token_file(const std::string& path, const std::string& token) {
    const std::string text = token + "\n";
    const std::wstring descriptor_text = owner_only_descriptor();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (descriptor_text.empty() ||
        !::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            descriptor_text.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        return false;
    }
    // owned frees the descriptor with LocalFree on every return from here on.
    const std::unique_ptr<void, decltype(&::LocalFree)> owned(descriptor, &::LocalFree);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // A new file, made with its access list from the start: no moment where others could
    // read it.
    const std::wstring wide = host_path(path).wstring();
    ::DeleteFileW(wide.c_str());
    // CREATE_NEW fails if something has recreated the name since the delete, rather than opening
    // it; share mode 0 keeps others out while the file is written.
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    // A short write counts as failure, and so does a failed CloseHandle.
    const bool complete =
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
    return ::CloseHandle(file) && complete;
}

}  // namespace quorvel::web
