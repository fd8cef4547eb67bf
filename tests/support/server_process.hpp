// The real quorvel-console, started in a start directory, for end-to-end tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_directory.hpp"

namespace quorvel::test {

class ServerProcess {
  public:
    // Runs in the child between fork and exec: resource limits, signal dispositions.
    using BeforeExec = std::function<void()>;

    // Starts binary with start_directory as its working directory.
    ServerProcess(const std::string& binary, const std::filesystem::path& start_directory,
                  const BeforeExec& before_exec = {});
    ~ServerProcess();  // closes stdin and kills the process if it still runs
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Sends one command line on stdin.
    void command(const std::string& line);
    // Waits until the process ends; returns its exit status, or -1 on timeout.
    int wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void send_signal(int signal);
    // While held, nothing more is read from the server's stdout: a reader that stopped reading.
    void hold_stdout(bool held);
    pid_t pid() const { return pid_; }

    // Every stdout line so far.
    std::vector<std::string> log_lines();
    std::string stderr_text();
    // Waits until stderr holds text (it may arrive after the process ended); false on timeout.
    bool wait_for_stderr(const std::string& text,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until a stdout line satisfies predicate; false on timeout.
    bool wait_for_log(const std::function<bool(const std::string&)>& predicate,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool wait_for_log_line(const std::string& line,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10));

  private:
    void read_stream(int fd, bool is_stdout);

    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    std::thread stdout_reader_;
    std::thread stderr_reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string stderr_;
    int exit_status_ = -1;
    bool exited_ = false;
    bool stdout_held_ = false;
};

// Posts a request the way a station does (everything but byte 0 first, then byte 0) and waits
// until the server has cleared byte 0. Returns the mailbox bytes, or an empty vector on timeout.
Bytes post_and_wait(const std::filesystem::path& mailbox, const Bytes& request,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace quorvel::test
