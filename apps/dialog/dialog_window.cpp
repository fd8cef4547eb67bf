#include "dialog_window.hpp"

#include "text_win32.hpp"
#include "window_layout.h"

namespace quorvel {

INT_PTR DialogWindow::run(HINSTANCE instance) {
    // Modeless, with a loop of our own: the thread that serves waits on the cycle's timer, the
    // directory watch and its messages at once, with no thread in between.
    ::CreateDialogParamW(instance, QUORVEL_DIALOG_WIDE, nullptr, procedure,
                         reinterpret_cast<LPARAM>(this));
    if (window_ == nullptr) {
        return -1;
    }
    ::ShowWindow(window_, SW_SHOWNORMAL);
    while (dispatch_messages()) {
        HANDLE waits[2] = {};
        const DWORD count = pump_->handles(waits);
        const DWORD woken =
            ::MsgWaitForMultipleObjectsEx(count, waits, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0) {
            pump_->fired();
        }
        if (woken < WAIT_OBJECT_0 + count && !ended_) {
            runtime_.wake();
        } else if (woken == WAIT_FAILED) {
            ::Sleep(1);
        }
    }
    ::DestroyWindow(window_);
    return IDCANCEL;
}

bool DialogWindow::dispatch_messages() {
    MSG message;
    while (!ended_ && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            close();
            break;
        }
        // The dialog's keys: Escape is command 2, Tab moves between the controls.
        if (!::IsDialogMessageW(window_, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return !ended_;
}

INT_PTR CALLBACK DialogWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(window, DWLP_USER, lparam);
        return reinterpret_cast<DialogWindow*>(lparam)->initialise(window);
    }
    auto* dialog = reinterpret_cast<DialogWindow*>(::GetWindowLongPtrW(window, DWLP_USER));
    return dialog != nullptr ? dialog->handle(message, wparam, lparam) : FALSE;
}

INT_PTR DialogWindow::initialise(HWND window) {
    window_ = window;
    pump_ = std::make_unique<WakeupPump>(window, wakeup_message);
    front_end_ = std::make_unique<DialogFrontEnd>(window, *pump_);
    ::SetWindowTextW(window, wide_text(window_title).c_str());
    show_directories();
    // The way of running, current station 0, then network initialisation, which starts the
    // cycle if NR3.DAT loads.
    runtime_.start(*front_end_, observer_);
    for (const std::string& note : notes_) {
        front_end_->show_status(note);
    }
    return TRUE;  // the platform's default focus
}

INT_PTR DialogWindow::handle(UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case wakeup_message:
            if (!ended_) {
                runtime_.wake();
            }
            pump_->taken();
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDCANCEL:
                    close();
                    return TRUE;
                case IDC_SYSTEM_BROWSE:
                case IDC_WORK_BROWSE:
                    if (HIWORD(wparam) != BN_CLICKED) {
                        return FALSE;
                    }
                    browse(LOWORD(wparam) == IDC_SYSTEM_BROWSE ? Unit::system : Unit::work);
                    return TRUE;
                default:
                    // Edit and list notifications, Enter in an edit field: not handled.
                    return FALSE;
            }
        // Moving the window and its system menu run modal loops: the pump keeps the cycle going.
        case WM_ENTERSIZEMOVE:
        case WM_ENTERMENULOOP:
            pump_->enter_modal();
            return FALSE;
        case WM_EXITSIZEMOVE:
        case WM_EXITMENULOOP:
            pump_->leave_modal();
            return FALSE;
        case WM_TIMER:
            if (wparam != log_repaint_timer) {
                return FALSE;
            }
            front_end_->show_gathered_lines();
            return TRUE;
        case WM_ENDSESSION:
            if (wparam != FALSE) {
                close();  // the process ends after this: quorvel.ini first
            }
            return TRUE;
        default:
            return FALSE;
    }
}

void DialogWindow::show_directories() {
    // The fields only show the directories; what is typed into them is never read back.
    const ServerConfig& config = runtime_.config();
    ::SetDlgItemTextW(window_, IDC_SYSTEM_EDIT, wide_text(config.system_directory).c_str());
    ::SetDlgItemTextW(window_, IDC_WORK_EDIT, wide_text(config.work_directory).c_str());
}

void DialogWindow::browse(Unit unit) {
    if (ended_) {
        return;
    }
    runtime_.browse(unit, [this](const std::string& directory, const std::string& start) {
        return front_end_->choose_file(directory, start);
    });
    if (!ended_) {
        show_directories();
    }
}

void DialogWindow::close() {
    if (ended_) {
        return;
    }
    // The shut-down sequence: quorvel.ini, then the dialog ends with the end code 2 (its loop
    // destroys the window once every modal loop inside it has returned).
    ended_ = true;
    runtime_.shut_down();
    front_end_->end();
    ::ShowWindow(window_, SW_HIDE);
}

}  // namespace quorvel
