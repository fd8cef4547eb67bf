// The quorvel-console under test: started in the soak's start directory, its EventLog (stdout)
// and notices (stderr) counted as they come, its descriptors and memory read from /proc.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace quorvel::soak {

struct StreamCount {
    std::atomic<long> lines{0};
    std::atomic<long> bytes{0};
    std::atomic<long> marked_lines{0};  // lines that begin with the stream's marker
};

class SoakServer {
  public:
    SoakServer(const std::string& binary, const std::filesystem::path& start_directory);
    ~SoakServer();
    SoakServer(const SoakServer&) = delete;
    SoakServer& operator=(const SoakServer&) = delete;

    // Waits for "Le nanoréseau est initialisé." on stdout.
    bool wait_until_serving(std::chrono::seconds timeout);
    // The close command; the exit status, or -1 when the server did not end in time.
    int quit(std::chrono::seconds timeout);
    bool running();
    // After the server ended: waits until its output has been read to the end.
    void wait_for_streams();

    pid_t pid() const { return pid_; }
    // Open descriptors (the lowest of a few samples, so that a tick's mailbox is not counted).
    long open_descriptors() const;
    long resident_kib() const;

    const StreamCount& event_log() const { return stdout_count_; }  // marker: "poste "
    const StreamCount& notices() const { return stderr_count_; }    // marker: "[ QUORV info]"

  private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    std::atomic<bool> serving_{false};
    int exit_status_ = -1;
    StreamCount stdout_count_;
    StreamCount stderr_count_;
    std::thread stdout_reader_;
    std::thread stderr_reader_;
};

}  // namespace quorvel::soak
