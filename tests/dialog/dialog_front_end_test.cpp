// The EventLog of the dialog's front end, on the dialog's own template: lines given faster than
// the list is shown all reach it, in order, the newest in view, also when a showing needs several
// calls; clearing the log in the middle of one leaves only what comes after.
#include "dialog_front_end.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "text_win32.hpp"
#include "window_layout.h"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

DialogFrontEnd* timer_target = nullptr;

// As the console dialog does: its log timer shows the gathered lines.
INT_PTR CALLBACK log_procedure(HWND, UINT message, WPARAM wparam, LPARAM) {
    if (message == WM_TIMER && wparam == log_repaint_timer && timer_target != nullptr) {
        timer_target->show_gathered_lines();
        return TRUE;
    }
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

class EventLogList : public ::testing::Test {
  protected:
    void SetUp() override {
        dialog_ = ::CreateDialogParamW(::GetModuleHandleW(nullptr), QUORVEL_DIALOG_WIDE, nullptr,
                                       log_procedure, 0);
        ASSERT_NE(dialog_, nullptr) << "the dialog cannot be created (is there a display?)";
        ::ShowWindow(dialog_, SW_SHOWNORMAL);
        list_ = ::GetDlgItem(dialog_, IDC_EVENT_LOG);
        pump_ = std::make_unique<WakeupPump>(dialog_, WM_APP);
        front_end_ = std::make_unique<DialogFrontEnd>(dialog_, *pump_);
        timer_target = front_end_.get();
    }
    void TearDown() override {
        timer_target = nullptr;
        front_end_.reset();
        pump_.reset();
        if (dialog_ != nullptr) {
            ::DestroyWindow(dialog_);
        }
    }

    LRESULT count() const { return ::SendMessageW(list_, LB_GETCOUNT, 0, 0); }

    std::string line(int index) const {
        const auto item = static_cast<WPARAM>(index);
        std::wstring text(static_cast<std::size_t>(::SendMessageW(list_, LB_GETTEXTLEN, item, 0)),
                          L'\0');
        ::SendMessageW(list_, LB_GETTEXT, item, reinterpret_cast<LPARAM>(text.data()));
        return utf8_text(text);
    }

    // Runs the dialog's messages until the list holds at least lines lines, or a while longer
    // than the pace's longest wait.
    void run_until_count(LRESULT lines) {
        run_until([&] { return count() >= lines; });
    }
    // The same until the list's last line is text.
    void run_until_last_line(const std::string& text) {
        run_until([&] { return count() > 0 && line(static_cast<int>(count() - 1)) == text; });
    }
    void run_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + LogRepaintPace::maximum_wait + 5s;
        MSG message;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::DispatchMessageW(&message);
            }
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }

    bool last_line_in_view() const {
        RECT inside{};
        RECT item{};
        ::GetClientRect(list_, &inside);
        if (::SendMessageW(list_, LB_GETITEMRECT, static_cast<WPARAM>(count() - 1),
                           reinterpret_cast<LPARAM>(&item)) == LB_ERR) {
            return false;
        }
        RECT both{};
        return ::IntersectRect(&both, &inside, &item) != FALSE;
    }

    HWND dialog_ = nullptr;
    HWND list_ = nullptr;
    std::unique_ptr<WakeupPump> pump_;
    std::unique_ptr<DialogFrontEnd> front_end_;
};

TEST_F(EventLogList, ManyLinesAtOnceAllArriveInOrderWithTheNewestInView) {
    constexpr int lines = 5000;
    for (int i = 0; i < lines; ++i) {
        front_end_->append_log_line("poste " + std::to_string(i) + " : élève");
    }
    ASSERT_GE(count(), 1) << "the first line after a quiet spell is shown at once";
    run_until_count(lines);
    ASSERT_EQ(count(), lines);
    for (const int i : {0, 1, 2499, lines - 1}) {
        EXPECT_EQ(line(i), "poste " + std::to_string(i) + " : élève");
    }
    EXPECT_TRUE(last_line_in_view());

    // One more after a quiet spell: shown at once.
    ::Sleep(static_cast<DWORD>(LogRepaintPace::maximum_wait.count()) + 100);
    front_end_->append_log_line("dernière");
    EXPECT_EQ(count(), lines + 1);
    EXPECT_EQ(line(lines), "dernière");
    EXPECT_TRUE(last_line_in_view());
}

TEST_F(EventLogList, ClearingInTheMiddleOfAShowingKeepsOnlyWhatComesAfter) {
    constexpr int lines = 20000;
    front_end_->append_log_line("avant");
    for (int i = 0; i < lines; ++i) {
        front_end_->append_log_line("ligne " + std::to_string(i));
    }
    // A showing has started; so many lines take it more than one call.
    run_until_count(2);
    ASSERT_GE(count(), 2);
    ASSERT_LT(count(), lines + 1);
    front_end_->clear_log();
    EXPECT_EQ(count(), 0);
    front_end_->append_log_line("après");
    // Lines are shown in the order they come: once a later line is shown, whatever of the
    // cleared showing could still come has come.
    front_end_->append_log_line("ensuite");
    run_until_last_line("ensuite");
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(line(0), "après");
    EXPECT_EQ(line(1), "ensuite");
    EXPECT_TRUE(last_line_in_view());
}

}  // namespace
}  // namespace quorvel::test
