// post_and_wait on Windows, where the station client has no side yet: the mailbox opened the
// way a station emulator opens it, positioned reads and writes.
#include <windows.h>

#include <thread>

#include "support/station_exchange.hpp"

namespace quorvel::test {

namespace {

bool transfer(HANDLE file, bool write, void* bytes, DWORD size, DWORD offset) {
    OVERLAPPED at{};
    at.Offset = offset;
    DWORD done = 0;
    const BOOL ok = write ? ::WriteFile(file, bytes, size, &done, &at)
                          : ::ReadFile(file, bytes, size, &done, &at);
    return ok && done == size;
}

}  // namespace

// A station's share mode: the server may read, write and rename the mailbox meanwhile.
Bytes post_and_wait(const std::filesystem::path& mailbox, const Bytes& request,
                    std::chrono::milliseconds timeout) {
    const HANDLE file = ::CreateFileW(mailbox.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    Bytes bytes = request;
    // Everything but byte 0 first, byte 0 last: the server never sees half a request.
    if (bytes.size() > 1) {
        transfer(file, true, bytes.data() + 1, static_cast<DWORD>(bytes.size() - 1), 1);
    }
    transfer(file, true, bytes.data(), 1, 0);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::uint8_t first = 0xFF;
        if (transfer(file, false, &first, 1, 0) && first == 0) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::CloseHandle(file);
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::CloseHandle(file);
    return read_file(mailbox);
}

}  // namespace quorvel::test
