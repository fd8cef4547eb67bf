/*
 * Runs the console loop on POSIX: each pass asks the handlers for the wakeup time, the watched
 * descriptor and any waiting output, polls the signal pipe, stdin, that output and the watch with
 * a timeout up to the wakeup, then handles a signal, output room and commands in that order, and
 * last lets wake_if_due run the service cycle.
 */
#include "event_loop.hpp"
#include "host/error_text.hpp"
#include "loop_steps.hpp"
#include "termination_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace quorvel {

void install_signal_handlers() {
    termination_signal_descriptor();
    // With SIGPIPE ignored, a write to a pipe whose reader has gone fails with EPIPE instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

namespace {

int wait_for_events(pollfd* fds, nfds_t count, std::chrono::nanoseconds timeout) {
#ifdef __linux__
    // A negative timeout stands for no wakeup: wait without limit.
    if (timeout.count() < 0) {
        return ::ppoll(fds, count, nullptr, nullptr);
    }
    timespec limit{};
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(timeout.count() % 1'000'000'000);
    return ::ppoll(fds, count, &limit, nullptr);
#else
    if (timeout.count() < 0) {
        return ::poll(fds, count, -1);
    }
    // Rounded up, so 1.2 ms waits 2 ms and the wait does not end just before the wakeup.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    return ::poll(fds, count, static_cast<int>(ms));
#endif
}

}  // namespace

LoopEnd run_event_loop(const EventLoopHandlers& handlers) {
    using clock = std::chrono::steady_clock;
    install_signal_handlers();

    bool stdin_open = true;
    CommandInput input;

    for (;;) {
        const auto wakeup = handlers.wakeup();
        const auto watched = handlers.watched_descriptor();
        const int output_fd = handlers.pending_output_fd ? handlers.pending_output_fd() : -1;
        // A negative descriptor is skipped by poll: stdin once it has ended, output when none
        // waits, the watch when there is none.
        pollfd fds[4] = {{termination_signal_descriptor(), POLLIN, 0},
                         {stdin_open ? STDIN_FILENO : -1, POLLIN, 0},
                         {output_fd, POLLOUT, 0},
                         {static_cast<int>(watched.value_or(-1)), POLLIN, 0}};
        std::chrono::nanoseconds timeout{-1};
        if (wakeup) {
            timeout = std::max(std::chrono::nanoseconds{0}, *wakeup - clock::now());
        }
        const int ready = wait_for_events(fds, 4, timeout);
        // EINTR is no failure: the pass goes on with ready negative, so every ready > 0 test below
        // is skipped and only wake_if_due runs.
        if (ready < 0 && errno != EINTR) {
            return {true, host_error_text(static_cast<unsigned long>(errno))};
        }

        // A signal wins: on_terminate runs and the loop returns even if stdin or the watch is also
        // ready.
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            drain_termination_signals();
            handlers.on_terminate();
            return {};
        }

        if (ready > 0 && output_fd >= 0 && fds[2].revents != 0 && handlers.on_output_ready) {
            handlers.on_output_ready();
        }

        if (ready > 0 && stdin_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char buffer[4096];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // 0 is end of input; it and any error other than EINTR stop polling stdin.
            if (got <= 0 && !(got < 0 && errno == EINTR)) {
                stdin_open = false;  // end of input changes nothing: the server goes on
            } else if (got > 0 &&
                       !input.take(std::string_view(buffer, static_cast<std::size_t>(got)),
                                   handlers)) {
                return {};
            }
        }

        const bool watch_ready =
            ready > 0 && watched && (fds[3].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
        wake_if_due(handlers, watch_ready ? watched : std::nullopt);
    }
}

}  // namespace quorvel
