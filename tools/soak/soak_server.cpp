/*
 * Starts the server binary as a child process with its three standard streams on pipes, and counts
 * its output on two reader threads while the soak runs. The constructor forks and execs in the
 * start directory, and each reader runs count_stream on one pipe. The stdout reader also raises
 * serving_ when the serving line arrives. running() reaps the child without blocking and caches
 * its exit status, which wait_until_serving, quit and the destructor all rely on. The /proc
 * readers sample the child's descriptors and resident memory by its pid.
 */
#include "soak_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace quorvel::soak {

namespace {

// Compared with a whole stdout line, not as a prefix; it fits within the 64 bytes a line keeps.
constexpr const char* serving_line = "Le nanoréseau est initialisé.";

// Counts lines and bytes of a stream until it ends; notes the line that says the server serves.
void count_stream(int fd, StreamCount& count, const std::string& marker,
                  std::atomic<bool>* serving) {
    std::string line;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A zero result (every write end closed) or a read error ends counting, so the thread
        // returns only once the child and any copy of the pipe's write end are gone.
        if (got <= 0) {
            break;
        }
        count.bytes += got;
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] != '\n') {
                // Only the first 64 bytes of a line are kept: enough for the marker prefix and the
                // serving line, while a long line costs no memory.
                if (line.size() < 64) {
                    line.push_back(buffer[i]);
                }
                continue;
            }
            // A last piece with no newline before end of stream is never counted as a line.
            ++count.lines;
            if (line.rfind(marker, 0) == 0) {
                ++count.marked_lines;
            }
            if (serving != nullptr && line == serving_line) {
                *serving = true;
            }
            line.clear();
        }
    }
    ::close(fd);
}

}  // namespace

SoakServer::SoakServer(const std::string& binary, const std::filesystem::path& start_directory) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    // Child side: on a failed chdir or exec it leaves with _exit(127), which running() then
    // reports as exit status 127.
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // All six original ends are closed after dup2, so the pipes' only write ends in the child
        // are its stdout and stderr, and the readers see end of stream once it exits.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            ::close(fd);
        }
        if (::chdir(start_directory.c_str()) != 0) {
            ::_exit(127);
        }
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    stdin_fd_ = in[1];
    ::fcntl(stdin_fd_, F_SETFD, FD_CLOEXEC);
    stdout_reader_ =
        std::thread(count_stream, out[0], std::ref(stdout_count_), "poste ", &serving_);
    stderr_reader_ =
        std::thread(count_stream, err[0], std::ref(stderr_count_), "[ QUORV info]", nullptr);
}

SoakServer::~SoakServer() {
    // The child is killed and reaped before the readers are joined, because they only end once its
    // write ends close; joining first could block.
    if (running()) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // Closing stdin after the kill still releases the descriptor when quit already ended the
    // server.
    if (stdin_fd_ >= 0) {
        ::close(stdin_fd_);
    }
    wait_for_streams();
}

void SoakServer::wait_for_streams() {
    for (std::thread* reader : {&stdout_reader_, &stderr_reader_}) {
        if (reader->joinable()) {
            reader->join();
        }
    }
}

bool SoakServer::wait_until_serving(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 10 ms and gives up early when the server has exited; serving_ may still have
    // been raised just before it died.
    while (!serving_ && std::chrono::steady_clock::now() < deadline && running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return serving_;
}

bool SoakServer::running() {
    if (exit_status_ >= 0) {
        return false;
    }
    int status = 0;
    // Once reaped, the pid can no longer be waited for, so the cached exit_status_ answers every
    // later call. A signal is folded in as 128 plus its number, e.g. SIGKILL gives 137.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int SoakServer::quit(std::chrono::seconds timeout) {
    const char command[] = "q\n";
    // sizeof command - 1 leaves out the terminating NUL, so exactly "q" and a newline are sent.
    [[maybe_unused]] const auto written = ::write(stdin_fd_, command, sizeof command - 1);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // -1 is returned when the server is still alive at the deadline.
    return running() ? -1 : exit_status_;
}

long SoakServer::open_descriptors() const {
    long lowest = -1;
    for (int sample = 0; sample < 5; ++sample) {
        std::error_code error;
        long count = 0;
        for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd",
                                                           error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            ++count;
        }
        // The smallest count across five samples taken about 7 ms apart, so a descriptor held open
        // only briefly is not counted.
        lowest = lowest < 0 ? count : std::min(lowest, count);
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    return lowest;
}

long SoakServer::resident_kib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
        // Skips the rest of the line (up to 1 MiB) after each key. -1 is returned when no VmRSS
        // line is found or the file cannot be read.
        status.ignore(1 << 20, '\n');
    }
    return -1;
}

}  // namespace quorvel::soak
