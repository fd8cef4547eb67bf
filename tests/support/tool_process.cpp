/*
 * Runs a tool on POSIX. The input is written to a scratch file, then the process forks; the child
 * points stdin, stdout and stderr at scratch files and execs the binary. The parent polls waitpid
 * every 2 ms until the child ends or the deadline passes, in which case it kills the child. It
 * reads both output files only after the child is gone, so they are complete; ScratchFile removes
 * all three when run_tool returns.
 */
#include "support/tool_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace quorvel::test {

namespace {

// A temporary file that is removed when it goes out of scope.
class ScratchFile {
  public:
    ScratchFile() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorvel-tool-XXXXXX").string();
        // mkstemp fills in the X's and creates the file, so it already exists when the child opens
        // it without O_CREAT.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            throw std::runtime_error("mkstemp failed");
        }
        ::close(fd);
        path_ = pattern;
    }
    ~ScratchFile() { std::filesystem::remove(path_); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }
    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    std::string path_;
};

}  // namespace

ToolResult run_tool(const std::string& binary, const std::vector<std::string>& args,
                    const std::string& input, std::chrono::milliseconds timeout) {
    // These are created before the fork, so the paths exist for the child and are removed by the
    // parent's destructors.
    ScratchFile in, out, err;
    {
        std::ofstream stream(in.path(), std::ios::binary);
        stream << input;
    }
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    // In the child, _exit skips destructors, so the child's copies of the ScratchFiles never
    // delete the files; status 127 means an open or the exec failed.
    if (pid == 0) {
        const int in_fd = ::open(in.path().c_str(), O_RDONLY);
        const int out_fd = ::open(out.path().c_str(), O_WRONLY | O_TRUNC);
        const int err_fd = ::open(err.path().c_str(), O_WRONLY | O_TRUNC);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0) {
            ::_exit(127);
        }
        ::dup2(in_fd, STDIN_FILENO);
        ::dup2(out_fd, STDOUT_FILENO);
        ::dup2(err_fd, STDERR_FILENO);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ToolResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        // On timeout the child is killed and reaped so no zombie remains; status keeps its -1.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.out = out.text();
    result.err = err.text();
    return result;
}

}  // namespace quorvel::test
