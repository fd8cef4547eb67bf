/*
 * Runs a program as a child with its three standard streams on pipes, and collects what it writes.
 * Two reader threads fill the shared line list and stderr text under one mutex, and wake the
 * waiting methods through one condition variable. hold_stdout pauses the stdout reader to imitate
 * a reader that stopped reading. The destructor releases the hold, closes stdin, reaps or kills
 * the child and then joins the readers, which end when their pipes reach end of file.
 */
#include "support/server_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace quorvel::test {

ServerProcess::ServerProcess(const std::string& binary,
                             const std::filesystem::path& start_directory,
                             const BeforeExec& before_exec) {
    // All three pipes are made before fork so the child inherits both ends; index 0 is the read
    // end and 1 the write end.
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // The originals are closed after dup2, so the child holds no stray pipe ends and its stdin
        // reaches end of file once the parent closes its write end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            ::close(fd);
        }
        // Exit status 127 from the child means chdir or exec failed; wait_for_exit then returns
        // 127.
        if (::chdir(start_directory.c_str()) != 0) {
            ::_exit(127);
        }
        if (before_exec) {
            // Runs in the child after chdir, so the limits and signal dispositions it sets apply
            // to the program exec starts and not to the test.
            before_exec();
        }
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The parent keeps only the stdin write end and the two read ends; since its copies of the
    // child's ends are closed, the readers see end of file once the child exits.
    stdin_fd_ = in[1];
    stdout_reader_ = std::thread([this, fd = out[0]] { read_stream(fd, true); });
    stderr_reader_ = std::thread([this, fd = err[0]] { read_stream(fd, false); });
}

ServerProcess::~ServerProcess() {
    // The hold is released first so that the stdout reader can drain to end of file; otherwise the
    // join below would wait forever.
    hold_stdout(false);
    if (stdin_fd_ >= 0) {
        ::close(stdin_fd_);
    }
    // A zero timeout polls once; a child that still runs is killed and reaped, so its pipes close
    // and both readers can end.
    if (wait_for_exit(std::chrono::milliseconds(0)) < 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        wait_for_exit(std::chrono::seconds(5));
    }
    stdout_reader_.join();
    stderr_reader_.join();
}

void ServerProcess::read_stream(int fd, bool is_stdout) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        if (is_stdout) {
            std::unique_lock lock(mutex_);
            // While held, the stdout reader waits here before reading, so the data stays in the
            // pipe; stderr is never held.
            changed_.wait(lock, [this] { return !stdout_held_; });
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        std::lock_guard lock(mutex_);
        if (!is_stdout) {
            stderr_.append(buffer, static_cast<std::size_t>(got));
            changed_.notify_all();
            continue;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end;
        // Only complete lines are published; a piece with no newline stays in pending until the
        // rest arrives, and is not published if the stream ends first.
        while ((end = pending.find('\n')) != std::string::npos) {
            lines_.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        changed_.notify_all();
    }
    ::close(fd);
}

void ServerProcess::command(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const auto written = ::write(stdin_fd_, text.data(), text.size());
}

int ServerProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    if (exited_) {
        return exit_status_;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            // A child ended by a signal is reported as 128 plus the signal number, as shells do:
            // SIGKILL (9) gives 137.
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exit_status_;
        }
        // The loop polls every 5 ms and runs at least once, so a zero timeout still checks the
        // child once.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

void ServerProcess::hold_stdout(bool held) {
    std::lock_guard lock(mutex_);
    stdout_held_ = held;
    changed_.notify_all();
}

void ServerProcess::send_signal(int signal) {
    ::kill(pid_, signal);
}

std::vector<std::string> ServerProcess::log_lines() {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::string ServerProcess::stderr_text() {
    std::lock_guard lock(mutex_);
    return stderr_;
}

bool ServerProcess::wait_for_stderr(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return stderr_.find(text) != std::string::npos; });
}

bool ServerProcess::wait_for_log(const std::function<bool(const std::string&)>& predicate,
                                 std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::size_t checked = 0;
    return changed_.wait_for(lock, timeout, [&] {
        for (; checked < lines_.size(); ++checked) {
            if (predicate(lines_[checked])) {
                return true;
            }
        }
        return false;
    });
}

bool ServerProcess::wait_for_log_line(const std::string& line, std::chrono::milliseconds timeout) {
    return wait_for_log([&](const std::string& candidate) { return candidate == line; }, timeout);
}

Bytes post_and_wait(const std::filesystem::path& mailbox, const Bytes& request,
                    std::chrono::milliseconds timeout) {
    // The mailbox is created if it is missing, so a request can be posted before the server has
    // made the file.
    const int fd = ::open(mailbox.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        return {};
    }
    // Everything but byte 0 first, byte 0 last: the server never sees half a request.
    if (request.size() > 1) {
        [[maybe_unused]] auto w = ::pwrite(fd, request.data() + 1, request.size() - 1, 1);
    }
    [[maybe_unused]] auto w0 = ::pwrite(fd, request.data(), 1, 0);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::uint8_t first = 0xFF;
        // A failed read counts as not yet cleared; first starts at 0xFF so a read that gets
        // nothing is never taken as 0.
        if (::pread(fd, &first, 1, 0) == 1 && first == 0) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::close(fd);
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
    // The mailbox is read again by path after the descriptor is closed, so the result holds the
    // whole file as the server left it.
    return read_file(mailbox);
}

}  // namespace quorvel::test
