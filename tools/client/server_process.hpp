// A server program (quorvel-console, or the window) started in a start directory with its
// stdin, stdout and stderr on pipes: for end-to-end tests, soak runs and benchmarks.
//
// The POSIX side is server_process.cpp, the Windows side server_process_win32.cpp; what reads
// and keeps the output is common to both (server_process_output.cpp).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel::client {

struct ServerOptions {
    // Variables set in (with a value) or removed from (without) the server's environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // The largest file the server may write, in bytes (RLIMIT_FSIZE; the server must not die of
    // SIGXFSZ, which stays at its default).
    std::optional<std::uint64_t> file_size_limit;
    // How much output is kept for log_lines() and stderr_text(): the first lines of stdout and
    // the first bytes of stderr. All of it is counted.
    std::size_t kept_stdout_lines = std::numeric_limits<std::size_t>::max();
    std::size_t kept_stderr_bytes = std::numeric_limits<std::size_t>::max();
    // Lines that begin with these are counted apart (StreamCount::marked_lines); empty: none.
    std::string stdout_marker;
    std::string stderr_marker;
    // A pause before each read of the server's output, so that a busy server's lines are read
    // in large pieces instead of one wakeup per line (a soak run, which counts them); 0: none.
    std::chrono::milliseconds read_pause{0};
};

// SIGKILL's number, also on hosts without POSIX signals: send_signal(kill_signal) ends the
// process at once, and its exit status is then 128 + kill_signal.
inline constexpr int kill_signal = 9;

struct StreamCount {
    std::atomic<long> lines{0};
    std::atomic<long> bytes{0};
    std::atomic<long> marked_lines{0};
};

class ServerProcess {
  public:
    // Starts binary with start_directory as its working directory. Throws std::runtime_error
    // when it cannot be started.
    ServerProcess(const std::filesystem::path& binary, const std::filesystem::path& start_directory,
                  const ServerOptions& options = {});
    ~ServerProcess();  // closes stdin and kills the process if it still runs
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Sends one command line on stdin.
    void command(const std::string& line);
    // Waits until the process ends; returns its exit status (128 + signal when a signal ended
    // it), or -1 on timeout.
    int wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool running() { return wait_for_exit(std::chrono::milliseconds(0)) < 0; }
    // The close command "q"; the exit status, or -1 when the server did not end in time.
    int quit(std::chrono::milliseconds timeout);
    // POSIX signals (SIGTERM, SIGINT, kill_signal). On Windows kill_signal terminates the process
    // and the others send a Ctrl-Break to its process group.
    void send_signal(int signal);
    long pid() const;

    // While held, nothing more is read from the server's stdout: a reader that stopped reading.
    void hold_stdout(bool held);
    // After the process ended: waits until its output has been read to the end.
    void wait_for_streams();

    // The stdout lines and stderr text kept so far.
    std::vector<std::string> log_lines();
    std::string stderr_text();
    // Waits until stderr holds text (it may arrive after the process ended); false on timeout.
    bool wait_for_stderr(const std::string& text,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until a kept stdout line satisfies predicate; false on timeout.
    bool wait_for_log(const std::function<bool(const std::string&)>& predicate,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool wait_for_log_line(const std::string& line,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10));

    const StreamCount& stdout_count() const { return stdout_count_; }
    const StreamCount& stderr_count() const { return stderr_count_; }

    // The process's open descriptors but its pipes (the lowest of a few samples, so that a tick's
    // mailbox is not counted) and resident memory; -1 where the host does not tell. A server
    // opens no pipe for a station; Wine opens two for each thread it starts, whenever it starts
    // them. On Windows: the process's handles.
    long open_descriptors() const;
    long resident_kib() const;
    // The CPU time the process has used so far, all its threads, user and system; negative
    // where the host does not tell.
    std::chrono::nanoseconds cpu_time() const;

  private:
    struct Host;  // the platform's process and pipe handles
    enum class Stream { out, err };

    // Common to both platforms: what the reader threads do with the bytes they read.
    void take_output(Stream stream, const char* bytes, std::size_t size);
    void end_of_output(Stream stream);
    // Before each read of a stream: waits while stdout is held, then for the read pause.
    void before_read(Stream stream);

    ServerOptions options_;
    std::unique_ptr<Host> host_;
    // Read each stream until it ends; joined before the members they use go.
    std::thread stdout_reader_;
    std::thread stderr_reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string stderr_;
    std::string pending_[2];  // a line not yet ended, per stream
    bool stdout_held_ = false;
    StreamCount stdout_count_;
    StreamCount stderr_count_;
};

}  // namespace quorvel::client
