#include "dialog_front_end.hpp"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "text_win32.hpp"
#include "window_layout.h"

namespace quorvel {

namespace {

// The width over which the list scrolls sideways, in pixels, so that long lines can be read.
constexpr WPARAM log_scroll_width = 800;

BOOL CALLBACK close_other_window(HWND window, LPARAM dialog) {
    if (window != reinterpret_cast<HWND>(dialog) && ::IsWindowVisible(window)) {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return TRUE;
}

struct Notice {
    std::wstring title;
    std::wstring text;
};

DWORD WINAPI show_notice_box(void* data) {
    const std::unique_ptr<Notice> notice(static_cast<Notice*>(data));
    ::MessageBoxW(nullptr, notice->text.c_str(), notice->title.c_str(), MB_OK);
    return 0;
}

}  // namespace

DialogFrontEnd::DialogFrontEnd(HWND dialog, WakeupPump& pump)
    : dialog_(dialog), list_(::GetDlgItem(dialog, IDC_EVENT_LOG)), pump_(pump) {
    ::SendMessageW(list_, LB_SETHORIZONTALEXTENT, log_scroll_width, 0);
}

DialogFrontEnd::~DialogFrontEnd() {
    for (const HANDLE thread : notice_threads_) {
        ::CloseHandle(thread);
    }
}

void DialogFrontEnd::append_log_line(std::string_view line) {
    if (ended_) {
        return;
    }
    gathered_.push_back(wide_text(line));
    const auto now = LogRepaintPace::Clock::now();
    if (adding_ || pace_.due(now)) {
        show_gathered_lines();
    } else if (gathered_.size() == 1) {
        // The dialog's timer shows these lines when they are due, if no later line does.
        set_repaint_timer(pace_.wait_from(now));
    }
}

void DialogFrontEnd::show_gathered_lines() {
    if (ended_ || (gathered_.empty() && !adding_)) {
        cancel_repaint_timer();
        return;
    }
    const auto began = LogRepaintPace::Clock::now();
    if (!adding_) {
        // Added without drawing, a few at each call while lines are many.
        ::SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
        adding_ = true;
        showing_cost_ = {};
    }
    const auto until = began + LogRepaintPace::step_time;
    while (!gathered_.empty()) {
        ::SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(gathered_.front().c_str()));
        gathered_.pop_front();
        if (LogRepaintPace::Clock::now() >= until) {
            break;
        }
    }
    if (!gathered_.empty()) {
        // The next line, or else the timer at its shortest, goes on.
        showing_cost_ += LogRepaintPace::Clock::now() - began;
        set_repaint_timer(std::chrono::milliseconds{USER_TIMER_MINIMUM});
        return;
    }
    // All added: the newest line brought into view, then redrawing turned on again, which also
    // repaints the scroll bars; the inside of the list is painted now, once.
    cancel_repaint_timer();
    const LRESULT count = ::SendMessageW(list_, LB_GETCOUNT, 0, 0);
    if (count > 0) {
        ::SendMessageW(list_, LB_SETTOPINDEX, static_cast<WPARAM>(count - 1), 0);
    }
    ::SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(list_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    adding_ = false;
    const auto ended = LogRepaintPace::Clock::now();
    pace_.shown(showing_cost_ + (ended - began), ended);
}

void DialogFrontEnd::set_repaint_timer(std::chrono::milliseconds wait) {
    // Each setting is a request to the Wine server: none while the timer already runs so.
    if (repaint_timer_ != wait) {
        ::SetTimer(dialog_, log_repaint_timer, static_cast<UINT>(wait.count()), nullptr);
        repaint_timer_ = wait;
    }
}

void DialogFrontEnd::cancel_repaint_timer() {
    if (repaint_timer_) {
        ::KillTimer(dialog_, log_repaint_timer);
        repaint_timer_.reset();
    }
}

void DialogFrontEnd::clear_log() {
    if (ended_) {
        return;
    }
    gathered_.clear();
    cancel_repaint_timer();
    ::SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    if (adding_) {
        adding_ = false;
        ::SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    }
}

void DialogFrontEnd::set_wakeup(std::optional<ServiceClock::time_point> when) {
    pump_.arm(ended_ ? std::nullopt : when);
}

void DialogFrontEnd::set_watch_handle(std::optional<WatchHandle> handle) {
    if (ended_ || !handle) {
        pump_.watch(std::nullopt);
        return;
    }
    pump_.watch(reinterpret_cast<HANDLE>(*handle));
}

void DialogFrontEnd::show_notice(std::string_view title, std::string_view text) {
    if (ended_) {
        // The window is gone: the text still reaches someone.
        std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(title.size()), title.data(),
                     static_cast<int>(text.size()), text.data());
        return;
    }
    // The lines that led to the notice are shown like any others: with it when the list is due,
    // else a moment later. The notice waits for the operator on a thread of its own, so that
    // this thread goes on serving in its own loop: a modal loop here would leave the wakeups to
    // the pump's thread, and notices nobody answers would nest.
    auto* notice = new Notice{wide_text(title), wide_text(text)};
    const HANDLE thread = ::CreateThread(nullptr, 0, show_notice_box, notice, 0, nullptr);
    if (thread == nullptr) {
        delete notice;
        pump_.taken();
        pump_.enter_modal();
        ::MessageBoxW(nullptr, wide_text(text).c_str(), wide_text(title).c_str(), MB_OK);
        pump_.leave_modal();
        return;
    }
    // Kept open while the notice may be: an ended thread's handle is closed at the next notice,
    // and a handle held keeps its thread's id from going to another thread.
    std::erase_if(notice_threads_, [](HANDLE ended) {
        if (::WaitForSingleObject(ended, 0) != WAIT_OBJECT_0) {
            return false;
        }
        ::CloseHandle(ended);
        return true;
    });
    notice_threads_.push_back(thread);
}

void DialogFrontEnd::show_status(std::string_view text) {
    FrontEnd::show_status(text);
    const std::string shown = status_lines_.add(text);
    if (!ended_) {
        ::SetDlgItemTextW(dialog_, IDC_STATUS, wide_text(shown).c_str());
    }
}

std::optional<std::string> DialogFrontEnd::choose_file(const std::string& directory,
                                                       const std::string& start_directory) {
    if (ended_) {
        return std::nullopt;
    }
    static constexpr wchar_t filter[] = L"All Files (*.*)\0*.*\0";
    const std::wstring proposal = wide_text(directory) + L"*.*";
    const std::wstring initial_directory = wide_text(start_directory);
    // The proposal always fits, also for a directory of the longest length.
    std::vector<wchar_t> file(std::max(chooser_buffer_length, proposal.size() + 1), L'\0');
    std::copy(proposal.begin(), proposal.end(), file.begin());

    OPENFILENAMEW chooser{};
    chooser.lStructSize = sizeof chooser;
    chooser.hwndOwner = nullptr;
    chooser.lpstrFilter = filter;
    chooser.nFilterIndex = 1;
    chooser.lpstrFile = file.data();
    chooser.nMaxFile = static_cast<DWORD>(file.size());
    chooser.lpstrInitialDir = initial_directory.c_str();
    chooser.Flags = chooser_flags;
    chooser.lpstrDefExt = L"";
    pump_.taken();
    pump_.enter_modal();
    const bool chosen = ::GetOpenFileNameW(&chooser) != 0;
    pump_.leave_modal();
    if (!chosen || ended_) {
        return std::nullopt;
    }
    return utf8_text(file.data());
}

void DialogFrontEnd::end() {
    ended_ = true;
    pump_.stop();
    // Notices and the chooser still open: each one closed returns from its loop as the stack
    // unwinds to it. A notice still opening on its thread ends with the process.
    ::EnumThreadWindows(::GetCurrentThreadId(), close_other_window,
                        reinterpret_cast<LPARAM>(dialog_));
    for (const HANDLE thread : notice_threads_) {
        ::EnumThreadWindows(::GetThreadId(thread), close_other_window,
                            reinterpret_cast<LPARAM>(dialog_));
    }
}

}  // namespace quorvel
