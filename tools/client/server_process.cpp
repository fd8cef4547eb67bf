/*
 * Starts a program as a child with pipes on its stdin, stdout and stderr, and watches it through
 * /proc. The constructor forks and execs, then gives each output pipe to a reader thread that
 * passes data to take_output until end of file. command writes lines to stdin, and wait_for_exit
 * reaps the child and keeps its status. The destructor closes stdin, kills a child still running
 * and waits for the streams.
 */
#include "server_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quorvel::client {

// A value of -1 means not yet set; exited becomes true only once waitpid has reaped the child.
struct ServerProcess::Host {
    pid_t pid = -1;
    int stdin_fd = -1;
    int exit_status = -1;
    bool exited = false;
};

namespace {

// The environment of this process with the options' changes, as "NAME=value" strings.
std::vector<std::string> child_environment(const ServerOptions& options) {
    // A map keeps one value per name, so an option overrides the inherited value, and the result
    // comes out sorted by name.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : options.environment) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : variables) {
        result.push_back(name + "=" + value);
    }
    return result;
}

}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& binary,
                             const std::filesystem::path& start_directory,
                             const ServerOptions& options)
    : options_(options), host_(std::make_unique<Host>()) {
    // Everything the child needs is prepared before fork: between fork and exec it only makes
    // system calls.
    const std::string program = binary.string();
    const std::string directory = start_directory.string();
    const std::vector<std::string> environment = child_environment(options);
    std::vector<char*> envp;
    for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};

    // The parent's ends are closed on exec, so that a second server started from this process
    // does not hold the first one's stdin open.
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    // In the child the pipe ends become descriptors 0, 1 and 2; the originals carry O_CLOEXEC and
    // close at execve.
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // A failed chdir or execve ends the child with status 127.
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(127);
        }
        if (options.file_size_limit) {
            const rlimit limit{*options.file_size_limit, *options.file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    // The parent closes the child's ends; while it still held the write ends, its readers would
    // never see end of file.
    host_->pid = pid;
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    host_->stdin_fd = in[1];
    // Reads are retried on EINTR; 0 (every writer closed) or an error ends the loop, then the
    // descriptor is closed and end_of_output is called.
    const auto read_stream = [this](int fd, Stream stream) {
        char buffer[65536];
        for (;;) {
            before_read(stream);
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            take_output(stream, buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
        end_of_output(stream);
    };
    stdout_reader_ = std::thread(read_stream, out[0], Stream::out);
    stderr_reader_ = std::thread(read_stream, err[0], Stream::err);
}

ServerProcess::~ServerProcess() {
    // Stdin is closed first so a child reading to end of input can end by itself; one still
    // running gets SIGKILL and up to five seconds to be reaped.
    hold_stdout(false);
    if (host_->stdin_fd >= 0) {
        ::close(host_->stdin_fd);
    }
    if (running()) {
        ::kill(host_->pid, SIGKILL);
        wait_for_exit(std::chrono::seconds(5));
    }
    wait_for_streams();
}

void ServerProcess::command(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const auto written = ::write(host_->stdin_fd, text.data(), text.size());
}

// Polls waitpid every 5 ms until the deadline and caches the status once reaped; SIGKILL (9) gives
// 137, and -1 means still running.
int ServerProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    if (host_->exited) {
        return host_->exit_status;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (::waitpid(host_->pid, &status, WNOHANG) == host_->pid) {
            host_->exited = true;
            host_->exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return host_->exit_status;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Once the child is reaped its pid may belong to another process, so no signal is sent.
void ServerProcess::send_signal(int signal) {
    if (!host_->exited) {
        ::kill(host_->pid, signal);
    }
}

long ServerProcess::pid() const {
    return host_->pid;
}

long ServerProcess::open_descriptors() const {
    // Counts non-pipe entries of /proc/PID/fd five times, 7 ms apart, keeping the lowest; -1 when
    // no listing succeeded.
    long lowest = -1;
    for (int sample = 0; sample < 5; ++sample) {
        std::error_code error;
        long count = 0;
        for (auto it = std::filesystem::directory_iterator(
                 "/proc/" + std::to_string(host_->pid) + "/fd", error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            std::error_code unreadable;
            const std::string target = std::filesystem::read_symlink(it->path(), unreadable);
            if (!target.starts_with("pipe:")) {
                ++count;
            }
        }
        if (!error) {
            lowest = lowest < 0 ? count : std::min(lowest, count);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    return lowest;
}

long ServerProcess::resident_kib() const {
    std::ifstream status("/proc/" + std::to_string(host_->pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 20, '\n');
    }
    return -1;
}

// Each thread's run time in nanoseconds, the first field of its schedstat.
std::chrono::nanoseconds ServerProcess::cpu_time() const {
    // Threads whose schedstat cannot be read are skipped; -1 ns when none could be read.
    std::error_code error;
    long long total = 0;
    bool any = false;
    for (auto it = std::filesystem::directory_iterator(
             "/proc/" + std::to_string(host_->pid) + "/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::ifstream schedstat(it->path() / "schedstat");
        long long run_ns = 0;
        if (schedstat >> run_ns) {
            total += run_ns;
            any = true;
        }
    }
    return std::chrono::nanoseconds(any ? total : -1);
}

}  // namespace quorvel::client
