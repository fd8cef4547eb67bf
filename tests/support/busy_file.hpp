// A file held by another program so that the server cannot read it for now, as a station
// emulator may hold its mailbox: on Windows opened without sharing, on Linux under a write
// lease (a non-blocking open by anyone else is refused while the lease is held). Released when
// the object goes.
#pragma once

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace quorvel::test {

class BusyFile {
  public:
    explicit BusyFile(const std::filesystem::path& path) {
#ifdef _WIN32
        handle_ = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        held_ = handle_ != INVALID_HANDLE_VALUE;
#else
        // Breaking the lease signals its holder, this process: the signal is ignored meanwhile.
        previous_ = std::signal(SIGIO, SIG_IGN);
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        held_ = fd_ >= 0 && ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
#endif
    }
    ~BusyFile() {
        release();
    }
    BusyFile(const BusyFile&) = delete;
    BusyFile& operator=(const BusyFile&) = delete;

    // False where the host refused (leases disabled): the test cannot hold the file.
    bool held() const {
        return held_;
    }

    void release() {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
#else
        if (fd_ >= 0) {
            ::fcntl(fd_, F_SETLEASE, F_UNLCK);
            ::close(fd_);
            fd_ = -1;
            std::signal(SIGIO, previous_);
        }
#endif
        held_ = false;
    }

  private:
    bool held_ = false;
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
    void (*previous_)(int) = SIG_DFL;
#endif
};

}  // namespace quorvel::test
