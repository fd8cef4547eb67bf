/*
 * Turns SIGINT and SIGTERM into readable bytes: the first call to termination_signal_descriptor
 * makes a pipe and installs a handler that writes one byte per signal, and
 * drain_termination_signals empties the read end so that a poll stops reporting it ready.
 */
#include "termination_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quorvel {

namespace {

int signal_pipe[2] = {-1, -1};

extern "C" void on_termination_signal(int) {
    // write may change errno under the code the signal interrupted, so the handler puts it back.
    const int saved = errno;
    const char byte = 1;
    // The write end is non-blocking, so with the pipe full the byte is lost rather than the
    // handler stalling.
    [[maybe_unused]] const auto ignored = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

int termination_signal_descriptor() {
    if (signal_pipe[0] >= 0) {
        return signal_pipe[0];
    }
    if (::pipe(signal_pipe) != 0) {
        return -1;
    }
    for (int fd : signal_pipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return signal_pipe[0];
}

void drain_termination_signals() {
    char drained[16];
    while (signal_pipe[0] >= 0 && ::read(signal_pipe[0], drained, sizeof drained) > 0) {
    }
}

}  // namespace quorvel
