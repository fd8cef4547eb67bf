// The console window "QUORVEL" as a Windows dialog on its resource template: the two unit
// directories with their browse buttons (601, 701), the EventLog (900), and the wakeups that
// drive the service cycle (QUORVEL_SERVICE chooses how it runs). Command 2 (the close box, the
// system menu's close entry, Escape) runs the shut-down sequence and ends the dialog; so does
// the end of the Windows session.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog_front_end.hpp"
#include "server/server_runtime.hpp"
#include "wakeup_pump.hpp"

namespace quorvel {

class DialogWindow {
  public:
    // The window of runtime, which must not have been refused: it starts the server on the
    // dialog's front-end once the dialog exists, with observer (the web console) looking on,
    // and then shows notes (what the web console told) as status lines.
    explicit DialogWindow(ServerRuntime& runtime, NetworkObserver* observer = nullptr,
                          std::vector<std::string> notes = {})
        : runtime_(runtime), observer_(observer), notes_(std::move(notes)) {}

    // Opens the dialog and runs its message loop, which also waits on the service cycle's
    // wakeups; returns the end code once the dialog has ended (2: closed).
    INT_PTR run(HINSTANCE instance);

  private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    INT_PTR initialise(HWND window);
    INT_PTR handle(UINT message, WPARAM wparam, LPARAM lparam);
    // Dispatches every message waiting; false once the dialog has ended.
    bool dispatch_messages();
    void show_directories();
    void browse(Unit unit);
    void close();

    ServerRuntime& runtime_;
    NetworkObserver* observer_;
    std::vector<std::string> notes_;
    HWND window_ = nullptr;
    std::unique_ptr<WakeupPump> pump_;
    std::unique_ptr<DialogFrontEnd> front_end_;
    bool ended_ = false;
};

// The message that carries a wakeup of the service cycle to the dialog.
inline constexpr UINT wakeup_message = WM_APP + 1;

}  // namespace quorvel
