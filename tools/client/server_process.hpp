// A program started with its stdin, stdout and stderr on pipes: a server (quorvel-console, or the
// window) in a start directory, for end-to-end tests, soak runs and benchmarks, or a command-line
// tool run to its end (run_program.hpp).
//
// server_process.cpp holds what every host shares (reading and keeping the output, waiting);
// server_process_posix.cpp and server_process_win32.cpp start, signal and measure the process.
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
    // The program's arguments, after its name.
    std::vector<std::string> arguments;
    // Variables set in (with a value) or removed from (without) the server's environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // The largest file the server may write, in bytes (RLIMIT_FSIZE; the server must not die of
    // SIGXFSZ, which stays at its default).
    std::optional<std::uint64_t> file_size_limit;
    // How much output is kept for log_lines() and stderr_text(): the first lines of stdout and
    // the first bytes of stderr. All of it is counted.
    std::size_t kept_stdout_lines = std::numeric_limits<std::size_t>::max();
    std::size_t kept_stderr_bytes = std::numeric_limits<std::size_t>::max();
    // How many bytes of stdout are kept as written, for stdout_text(); none by default.
    std::size_t kept_stdout_bytes = 0;
    // On Windows a program's text streams end their lines with CR LF: true gives them as LF (in
    // log_lines(), stderr_text() and stdout_text()), false keeps the bytes as written (a tool's
    // binary output). Elsewhere the bytes are always kept as written.
    bool text_line_ends = true;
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
    // Writes bytes on stdin (all of them, unless the program closed its end), then closes it.
    void write_input_and_close(const std::string& bytes);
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

    // The stdout lines, stdout text and stderr text kept so far.
    std::vector<std::string> log_lines();
    std::string stdout_text();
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

    // The process's open descriptors but its pipes and sockets (the lowest of a few samples, so
    // that a tick's mailbox is not counted) and resident memory; -1 where the host does not tell.
    // A server opens no pipe or socket for a station; Wine opens two pipes for each thread it
    // starts, whenever it starts them, and the web console a socket for each client that
    // follows. On Windows: the process's handles.
    long open_descriptors() const;
    long resident_kib() const;
    // The CPU time the process has used so far, all its threads, user and system; negative
    // where the host does not tell.
    std::chrono::nanoseconds cpu_time() const;

  private:
    struct Host;  // the platform's process and pipe handles
    struct HostDeleter {
        void operator()(Host* host) const;  // closes the handles still open
    };
    enum class Stream { out, err };

    // The platform's parts.
    void start(const std::filesystem::path& binary, const std::filesystem::path& start_directory);
    // Reads what the stream holds, waiting for some; 0 at its end.
    std::size_t read_some(Stream stream, char* buffer, std::size_t size);
    void close_stream(Stream stream);
    void write_stdin(const std::string& bytes);
    void close_stdin();
    // The exit status once the process has ended; nullopt when it has not within timeout.
    std::optional<int> exit_status_within(std::chrono::milliseconds timeout);
    void kill();
    void send_host_signal(int signal);
    long descriptor_count() const;  // -1 where it cannot be told
    // The host's text streams end their lines with CR LF.
    static const bool crlf_line_ends;

    // Shared: a stream read to its end on a thread of its own, and what is done with its bytes.
    void read_to_end(Stream stream);
    void take_output(Stream stream, const char* bytes, std::size_t size);
    void keep_output(Stream stream, const char* bytes, std::size_t size);
    void end_of_output(Stream stream);
    // Before each read of a stream: waits while stdout is held, then for the read pause.
    void before_read(Stream stream);

    ServerOptions options_;
    std::unique_ptr<Host, HostDeleter> host_;
    std::thread readers_[2];
    std::optional<int> exit_status_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string stdout_;
    std::string stderr_;
    std::string pending_[2];                    // a line not yet ended, per stream
    bool carriage_return_[2] = {false, false};  // a CR held back until the next byte is known
    bool stdout_held_ = false;
    StreamCount stdout_count_;
    StreamCount stderr_count_;
};

}  // namespace quorvel::client
