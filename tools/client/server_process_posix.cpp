// The POSIX side of the process driver: fork and execve with the three standard streams on
// pipes, waitpid, kill, and the process's figures from /proc.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include "server_process.hpp"

extern char** environ;

namespace quorvel::client {

struct ServerProcess::Host {
    pid_t pid = -1;
    int stdin_fd = -1;
    int stream_fds[2] = {-1, -1};  // stdout, stderr
};

const bool ServerProcess::crlf_line_ends = false;

namespace {

// The environment of this process with the options' changes, as "NAME=value" strings.
std::vector<std::string> child_environment(const ServerOptions& options) {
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

// Pointers to strings' texts, ended by a null pointer (argv, envp).
std::vector<char*> pointer_list(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

void ServerProcess::start(const std::filesystem::path& binary,
                          const std::filesystem::path& start_directory) {
    host_.reset(new Host);
    // Everything the child needs is prepared before fork: between fork and exec it only makes
    // system calls.
    const std::string program = binary.string();
    const std::string directory = start_directory.string();
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), options_.arguments.begin(), options_.arguments.end());
    const std::vector<char*> argv = pointer_list(arguments);
    const std::vector<std::string> environment = child_environment(options_);
    const std::vector<char*> envp = pointer_list(environment);
    const std::optional<std::uint64_t> file_size_limit = options_.file_size_limit;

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
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(127);
        }
        if (file_size_limit) {
            const rlimit limit{*file_size_limit, *file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    host_->pid = pid;
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    host_->stdin_fd = in[1];
    host_->stream_fds[0] = out[0];
    host_->stream_fds[1] = err[0];
}

std::size_t ServerProcess::read_some(Stream stream, char* buffer, std::size_t size) {
    const int fd = host_->stream_fds[stream == Stream::out ? 0 : 1];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
}

void ServerProcess::close_stream(Stream stream) {
    ::close(host_->stream_fds[stream == Stream::out ? 0 : 1]);
}

// A program that closed its stdin makes a write fail with EPIPE, and raise SIGPIPE, which would
// end this process: the signal is blocked on this thread while it writes, and taken back if one
// came.
void ServerProcess::write_stdin(const std::string& bytes) {
    sigset_t broken_pipe, previous;
    ::sigemptyset(&broken_pipe);
    ::sigaddset(&broken_pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &broken_pipe, &previous);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t wrote =
            ::write(host_->stdin_fd, bytes.data() + written, bytes.size() - written);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            if (errno == EPIPE) {
                const timespec no_wait{0, 0};
                ::sigtimedwait(&broken_pipe, nullptr, &no_wait);
            }
            break;
        }
        written += static_cast<std::size_t>(wrote);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void ServerProcess::close_stdin() {
    if (host_->stdin_fd >= 0) {
        ::close(host_->stdin_fd);
        host_->stdin_fd = -1;
    }
}

std::optional<int> ServerProcess::exit_status_within(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (::waitpid(host_->pid, &status, WNOHANG) == host_->pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ServerProcess::kill() {
    ::kill(host_->pid, SIGKILL);
}

void ServerProcess::send_host_signal(int signal) {
    ::kill(host_->pid, signal);
}

void ServerProcess::HostDeleter::operator()(Host* host) const {
    delete host;
}

long ServerProcess::pid() const {
    return host_->pid;
}

long ServerProcess::descriptor_count() const {
    std::error_code error;
    long count = 0;
    for (auto it = std::filesystem::directory_iterator(
             "/proc/" + std::to_string(host_->pid) + "/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(it->path(), unreadable);
        if (!target.starts_with("pipe:") && !target.starts_with("socket:")) {
            ++count;
        }
    }
    return error ? -1 : count;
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
