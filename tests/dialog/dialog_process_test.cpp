// The real quorvel.exe on a display, in a temporary start directory: a station emulator's
// requests through its mailbox file (boot, catalogue, a file written and read back, printing),
// the ticks that go on while an operator notice is open, browsing through the ownerless
// chooser, and Escape and the close box, which both write quorvel.ini.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/host_path.hpp"
#include "log_repaint_pace.hpp"
#include "protocol/request_layout.hpp"
#include "server/server.hpp"
#include "support/disk_station.hpp"
#include "text_win32.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// quorvel.exe started in a start directory; ended by force if a test leaves it running.
class DialogProcess {
  public:
    explicit DialogProcess(const std::filesystem::path& start_directory) {
        std::wstring binary = wide_text(QUORVEL_DIALOG_BINARY);
        if (!binary.empty() && binary.front() == L'/') {
            binary = L"Z:" + binary;  // a path of the build machine, seen through Wine's Z:
        }
        std::replace(binary.begin(), binary.end(), L'/', L'\\');
        std::wstring command_line = L"\"" + binary + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started_ =
            ::CreateProcessW(binary.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                             nullptr, start_directory.wstring().c_str(), &startup, &process_);
    }
    ~DialogProcess() {
        if (started_) {
            if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
                ::TerminateProcess(process_.hProcess, 99);
                ::WaitForSingleObject(process_.hProcess, 5000);
            }
            ::CloseHandle(process_.hThread);
            ::CloseHandle(process_.hProcess);
        }
    }
    DialogProcess(const DialogProcess&) = delete;
    DialogProcess& operator=(const DialogProcess&) = delete;

    bool started() const { return started_ != FALSE; }

    // The process's visible top-level windows of a class ("#32770": dialogs and message boxes).
    std::vector<HWND> windows() const {
        struct Search {
            DWORD process;
            std::vector<HWND> found;
        } search{process_.dwProcessId, {}};
        ::EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto& found = *reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                wchar_t class_name[16] = {};
                ::GetClassNameW(window, class_name, 16);
                if (owner == found.process && ::IsWindowVisible(window) &&
                    std::wstring(class_name) == L"#32770") {
                    found.found.push_back(window);
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    // The console window, once it shows the title its initialisation sets.
    HWND console_window(std::chrono::milliseconds timeout = 20s) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            for (HWND window : windows()) {
                if (text_of(window) == window_title) {
                    return window;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        return nullptr;
    }
    int wait_for_exit(std::chrono::milliseconds timeout = 10s) const {
        if (::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout.count())) !=
            WAIT_OBJECT_0) {
            return -1;
        }
        DWORD status = 0;
        ::GetExitCodeProcess(process_.hProcess, &status);
        return static_cast<int>(status);
    }

    static std::string text_of(HWND window) {
        wchar_t text[512] = {};
        ::GetWindowTextW(window, text, 512);
        return utf8_text(text);
    }

  private:
    BOOL started_ = FALSE;
    PROCESS_INFORMATION process_{};
};

// Posts a request as a station emulator does (everything but byte 0 first, then byte 0) and
// waits until the server has cleared byte 0. The mailbox bytes afterwards, or none on timeout.
Bytes post_and_wait(const std::filesystem::path& mailbox, const Bytes& request,
                    std::chrono::milliseconds timeout = 10s) {
    {
        std::fstream file(mailbox, std::ios::in | std::ios::out | std::ios::binary);
        if (!file) {
            file.open(mailbox, std::ios::out | std::ios::binary);
        }
        file.seekp(1);
        file.write(reinterpret_cast<const char*>(request.data() + 1),
                   static_cast<std::streamsize>(request.size() - 1));
        file.flush();
        file.seekp(0);
        file.put(static_cast<char>(request[0]));
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const Bytes now = read_file(mailbox);
        if (!now.empty() && now[0] == 0) {
            return now;
        }
        std::this_thread::sleep_for(2ms);
    }
    return {};
}

std::string log_lines_of(HWND console) {
    const HWND list = ::GetDlgItem(console, 900);
    std::string lines;
    const auto count = static_cast<WPARAM>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (WPARAM i = 0; i < count; ++i) {
        std::wstring line(static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXTLEN, i, 0)),
                          L'\0');
        ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        lines += utf8_text(line) + "\n";
    }
    return lines;
}

std::string ini_text(const TempStartDirectory& dir) {
    const Bytes ini = read_file(dir.path() / "quorvel.ini");
    return std::string(ini.begin(), ini.end());
}

Bytes imprim_request(const std::string& text) {
    Bytes bytes = request(task::network_application, task::imprim);
    bytes.push_back(static_cast<std::uint8_t>(text.size() >> 8));
    bytes.push_back(static_cast<std::uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// The status line (1001) under the EventLog: how the service runs, and the web console's address
// or why it could not start, which went to a standard error nobody sees.
std::string status_of(HWND console) {
    return DialogProcess::text_of(::GetDlgItem(console, 1001));
}

bool wait_for_status(HWND console, const std::string& part, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (status_of(console).find(part) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(DialogProcess, StatusLineShowsTheDemoHintAndTheWebConsoleAddress) {
    TempStartDirectory dir;  // no NR3.DAT: the hint to make a demo start directory
    ::_putenv_s("QUORVEL_HTTP", "127.0.0.1:0");
    DialogProcess dialog(dir.path());
    ::_putenv_s("QUORVEL_HTTP", "");
    ASSERT_TRUE(dialog.started());
    const HWND console = dialog.console_window();
    ASSERT_NE(console, nullptr);
    const std::string hint = "Pour un essai : ";
    const bool web = wait_for_status(console, "quorvel: console web", 5s);
    EXPECT_NE(status_of(console).find(hint), std::string::npos) << status_of(console);
    // The EventLog keeps its own lines.
    EXPECT_EQ(log_lines_of(console).find(hint), std::string::npos) << log_lines_of(console);
    if (web) {
        EXPECT_NE(status_of(console).find("quorvel: console web: http://127.0.0.1:"),
                  std::string::npos)
            << status_of(console);
    } else {
        // A build without the web console (no cpp-httplib header) says nothing of it.
        EXPECT_EQ(status_of(console).find("console web"), std::string::npos);
    }
    ::PostMessageW(console, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(dialog.wait_for_exit(), 0);
}

TEST(DialogProcess, StatusLineSaysWhyTheWebConsoleCouldNotStart) {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    ::_putenv_s("QUORVEL_HTTP", "127.0.0.1:99999");  // no such port
    DialogProcess dialog(dir.path());
    ::_putenv_s("QUORVEL_HTTP", "");
    ASSERT_TRUE(dialog.started());
    const HWND console = dialog.console_window();
    ASSERT_NE(console, nullptr);
    if (!wait_for_status(console, "quorvel: console web", 5s)) {
        ::PostMessageW(console, WM_COMMAND, IDCANCEL, 0);
        GTEST_SKIP() << "built without the web console";
    }
    EXPECT_NE(status_of(console).find("service: "), std::string::npos) << status_of(console);
    EXPECT_NE(status_of(console).find("quorvel: console web: adresse illisible: 127.0.0.1:99999"),
              std::string::npos)
        << status_of(console);
    ::PostMessageW(console, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(dialog.wait_for_exit(), 0);
}

TEST(DialogProcess, ServesAStationsBootCatalogueFilesAndPrintingThenClosesOnEscape) {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({{"QUORVEL APP", 1, "APP", "BIN"}}));
    write_file(dir.system_dir() / "APP.BIN", disk_file(numbered(500, 1)));
    DialogProcess server(dir.path());
    ASSERT_TRUE(server.started());
    const HWND console = server.console_window();
    ASSERT_NE(console, nullptr) << "no console window with its title";
    const auto mailbox = dir.mailbox(3);

    Bytes boot = request(task::network_boot, 0, 128, dkboot_request::length);
    const std::string signature = "QUORVEL APP";
    for (std::size_t i = 0; i < dkboot_request::signature_size; ++i) {
        boot[dkboot_request::signature + i] =
            static_cast<std::uint8_t>(i < signature.size() ? signature[i] : ' ');
    }
    Bytes after = post_and_wait(mailbox, boot);
    ASSERT_FALSE(after.empty()) << "no reply to the boot";
    EXPECT_EQ(reply_of(after), (Bytes{4, 0, 0, 0, 0}));
    EXPECT_EQ(slice(after, 128, 500), numbered(500, 1));

    Bytes listing = request(task::network_application, task::catp, 200);
    listing[catalogue::buffer_size + 1] = 200;
    listing[catalogue::unit] = system_unit;
    std::fill_n(listing.begin() + catalogue::filter, catalogue::name_size,
                static_cast<std::uint8_t>(catalogue::any_character));
    after = post_and_wait(mailbox, listing);
    ASSERT_GE(after.size(), 128u + catalogue::entry_size);
    const std::string entries(after.begin() + 128, after.end());
    EXPECT_NE(entries.find("APP     BIN"), std::string::npos);

    const Bytes data = numbered(3000, 17);
    after = post_and_wait(mailbox, crefi_request(2, "RESULT", "DAT", 1, 0));
    ASSERT_EQ(reply_of(after), (Bytes{7, 0, 1, 1, 0, 0, 0, 0}));
    after = post_and_wait(mailbox, transfer_request(task::ecrfi, 1, 0, 3000, data));
    EXPECT_EQ(reply_of(after), (Bytes{1, 0}));
    after = post_and_wait(mailbox, number_request(task::ferfi, 1));
    EXPECT_EQ(reply_of(after), (Bytes{1, 0}));
    after = post_and_wait(mailbox, file_request(task::ouvfl, 2, "RESULT", "DAT"));
    ASSERT_EQ(reply_of(after), (Bytes{7, 0, 1, 1, 0, 0, 0x0B, 0xB8}));
    after = post_and_wait(mailbox, transfer_request(task::lirfi, 1, 0, 3000));
    ASSERT_GE(after.size(), 128u + 3000);
    EXPECT_EQ(slice(after, 128, 3000), data);

    after = post_and_wait(mailbox, imprim_request("BONJOUR"));
    EXPECT_EQ(reply_of(after), (Bytes{1, 0}));
    const Bytes printed = read_file(dir.path() / "quorvelprinter.txt");
    EXPECT_EQ(std::string(printed.begin(), printed.end()), "BONJOUR");

    // Every request has its poste line in the window's EventLog (lines that come in quick
    // succession are shown together, a moment later: at the latest the pace's longest wait).
    std::string log;
    const auto shown_by = std::chrono::steady_clock::now() + LogRepaintPace::maximum_wait + 3s;
    while (log.find("imprim = ") == std::string::npos &&
           std::chrono::steady_clock::now() < shown_by) {
        std::this_thread::sleep_for(10ms);
        log = log_lines_of(console);
    }
    EXPECT_NE(log.find("Le nanoréseau est initialisé."), std::string::npos) << log;
    EXPECT_NE(log.find("poste 03: longueur=43 - tache reseau=0"), std::string::npos) << log;
    EXPECT_NE(log.find("imprim = utiliser l'imprimante du central"), std::string::npos) << log;

    // Escape: command 2, the shut-down sequence.
    const HWND button = ::GetDlgItem(console, 601);
    ::PostMessageW(button, WM_KEYDOWN, VK_ESCAPE, 0);
    ::PostMessageW(button, WM_KEYUP, VK_ESCAPE, 0xC0000000);
    EXPECT_EQ(server.wait_for_exit(), 0);
    const ServerConfig config = dir.config();
    EXPECT_EQ(ini_text(dir), config.system_directory + "\r\n" + config.work_directory + "\r\n");
}

TEST(DialogProcess, TicksGoOnUnderAnOperatorNoticeAndTheCloseBoxEndsBoth) {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    DialogProcess server(dir.path());
    ASSERT_TRUE(server.started());
    const HWND console = server.console_window();
    ASSERT_NE(console, nullptr);

    // An unknown code: its reply, then an ownerless notice that waits for the operator.
    const Bytes unknown = post_and_wait(dir.mailbox(5), request(task::network_application, 0x77));
    ASSERT_FALSE(unknown.empty());
    std::vector<HWND> notices;
    for (int i = 0; i < 500 && notices.empty(); ++i) {
        for (HWND window : server.windows()) {
            if (window != console) {
                notices.push_back(window);
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(notices.size(), 1u) << "no operator notice";
    EXPECT_EQ(::GetWindow(notices[0], GW_OWNER), nullptr);

    // The notice is open: other stations are still served.
    for (int station : {6, 7}) {
        const Bytes served =
            post_and_wait(dir.mailbox(station), request(task::network_application, task::sysinf));
        EXPECT_FALSE(served.empty()) << "station " << station << " not served under the notice";
    }
    EXPECT_TRUE(::IsWindow(notices[0]));

    // The close box while the notice still waits: command 2, and the notice goes with the window.
    ::PostMessageW(console, WM_CLOSE, 0, 0);
    EXPECT_EQ(server.wait_for_exit(), 0);
    EXPECT_FALSE(ini_text(dir).empty());
}

// The text of a control of another process's window.
std::string control_text(HWND window, int id) {
    wchar_t text[512] = {};
    ::SendMessageW(::GetDlgItem(window, id), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    return utf8_text(text);
}

TEST(DialogProcess, BrowseChoosesTheDirectoryOfAFileAndCancellingKeepsIt) {
    TempStartDirectory dir;
    write_file(dir.system_dir() / "NR3.DAT", nr3_dat({}));
    std::filesystem::create_directory(dir.path() / "other");
    write_file(dir.path() / "other" / "NR3.DAT", nr3_dat({}));
    DialogProcess server(dir.path());
    ASSERT_TRUE(server.started());
    const HWND console = server.console_window();
    ASSERT_NE(console, nullptr);
    const std::string system_directory = control_text(console, 600);

    // The chooser of button 601: ownerless, so the console stays usable.
    const auto open_chooser = [&]() -> HWND {
        ::PostMessageW(::GetDlgItem(console, 601), BM_CLICK, 0, 0);
        for (int i = 0; i < 1000; ++i) {
            for (HWND window : server.windows()) {
                if (window != console) {
                    return window;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return nullptr;
    };
    HWND chooser = open_chooser();
    ASSERT_NE(chooser, nullptr) << "no chooser";
    EXPECT_EQ(::GetWindow(chooser, GW_OWNER), nullptr);
    EXPECT_TRUE(::IsWindowEnabled(console));
    ::PostMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
    // Cancelled: the directory stays, the log starts again with network initialisation.
    std::string log;
    for (int i = 0; i < 500 && log.find("Le nanoréseau est initialisé.") == std::string::npos;
         ++i) {
        std::this_thread::sleep_for(10ms);
        log = ::IsWindow(chooser) ? "" : log_lines_of(console);
    }
    ASSERT_NE(log.find("Le nanoréseau est initialisé."), std::string::npos) << log;
    EXPECT_EQ(log.find("Le nanoréseau est initialisé."), log.rfind("Le nanoréseau est initialisé."))
        << log;
    EXPECT_EQ(control_text(console, 600), system_directory);

    // Confirmed: the chosen file's directory, with its final separator, is the system directory.
    chooser = open_chooser();
    ASSERT_NE(chooser, nullptr);
    const std::string chosen = path_text(dir.path() / "other" / "NR3.DAT");
    const std::wstring chosen_wide = wide_text(chosen);
    // The file name field: a combo box (cmb13) in the Explorer-style chooser, else an edit (edt1).
    HWND name_field = ::GetDlgItem(chooser, 0x47C);
    if (name_field == nullptr) {
        name_field = ::GetDlgItem(chooser, 0x480);
    }
    ASSERT_NE(name_field, nullptr);
    ::SendMessageW(name_field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen_wide.c_str()));
    ::PostMessageW(chooser, WM_COMMAND, IDOK, 0);
    std::string shown = system_directory;
    for (int i = 0; i < 500 && shown == system_directory; ++i) {
        std::this_thread::sleep_for(10ms);
        shown = control_text(console, 600);
    }
    EXPECT_EQ(shown, path_text(dir.path() / "other") + "\\");

    ::PostMessageW(console, WM_CLOSE, 0, 0);
    EXPECT_EQ(server.wait_for_exit(), 0);
    EXPECT_EQ(ini_text(dir), shown + "\r\n" + dir.config().work_directory + "\r\n");
}

}  // namespace
}  // namespace quorvel::test
