// The console's loop on Windows: one thread serves; it waits on a high-resolution waitable
// timer for the 5 ms cycle, on the directory watch's event, on the operator's input and on the
// console's control events (Ctrl-C, Ctrl-Break, the console window closed). A helper thread only
// reads stdin, since Windows cannot wait on a pipe for input.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "cycle_timer_win32.hpp"
#include "event_loop.hpp"
#include "host/error_text.hpp"
#include "loop_steps.hpp"
#include "protocol/mailbox_layout.hpp"

namespace quorvel {

namespace {

HANDLE terminate_event = nullptr;  // set by a control event
HANDLE finished_event = nullptr;   // set once the shut-down sequence has run

BOOL WINAPI on_console_event(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            ::SetEvent(terminate_event);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The process ends when this returns: the shut-down sequence gets its moment first.
            ::SetEvent(terminate_event);
            ::WaitForSingleObject(finished_event, 4000);
            return TRUE;
        default:
            return FALSE;
    }
}

// stdin as it arrives, read by its own thread.
struct Input {
    std::mutex mutex;
    std::string bytes;
    bool ended = false;
    HANDLE ready = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
};

void read_input(Input& input) {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        const bool read = ::ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0;
        {
            const std::lock_guard lock(input.mutex);
            if (read) {
                input.bytes.append(buffer, got);
            } else {
                input.ended = true;
            }
        }
        ::SetEvent(input.ready);
        if (!read) {
            return;
        }
    }
}

}  // namespace

void install_signal_handlers() {
    if (terminate_event != nullptr) {
        return;
    }
    terminate_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    finished_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

LoopEnd run_event_loop(const EventLoopHandlers& handlers) {
    install_signal_handlers();

    static Input input;  // outlives the loop: its reader may still wait in ReadFile at the end
    std::thread(read_input, std::ref(input)).detach();
    CycleTimer timer(cycle_period);

    bool input_open = true;
    CommandInput commands;

    for (;;) {
        const auto wakeup = handlers.wakeup();
        const auto watched = handlers.watched_descriptor();
        HANDLE waits[4] = {terminate_event, input.ready};
        DWORD count = 2;
        DWORD watch_index = MAXIMUM_WAIT_OBJECTS;
        timer.arm(wakeup);  // none: stopped, so that its period does not go on
        if (wakeup) {
            waits[count++] = timer.handle();
        }
        if (watched) {
            watch_index = count;
            waits[count++] = reinterpret_cast<HANDLE>(*watched);
        }
        // Output waiting for its reader is offered again every millisecond or so.
        const bool output_waits = handlers.pending_output_fd && handlers.pending_output_fd() >= 0;
        const DWORD timeout = output_waits ? 1 : INFINITE;
        const DWORD woken = ::WaitForMultipleObjects(count, waits, FALSE, timeout);

        if (woken == WAIT_OBJECT_0) {
            handlers.on_terminate();
            ::SetEvent(finished_event);
            return {};
        }
        if (woken == WAIT_FAILED) {
            return {true, host_error_text(::GetLastError())};
        }
        if (wakeup && woken == WAIT_OBJECT_0 + 2) {
            timer.fired();
        }

        if (input_open) {
            std::string bytes;
            bool ended = false;
            {
                const std::lock_guard lock(input.mutex);
                bytes.swap(input.bytes);
                ended = input.ended;
            }
            if (!commands.take(bytes, handlers)) {
                ::SetEvent(finished_event);
                return {};
            }
            input_open = !ended;  // end of input changes nothing: the server goes on
        }

        if (output_waits && handlers.on_output_ready) {
            handlers.on_output_ready();
        }

        wake_if_due(handlers, woken == WAIT_OBJECT_0 + watch_index ? watched : std::nullopt);
    }
}

}  // namespace quorvel
