// The Windows side of the server-process driver: CreateProcessW with the three standard streams
// on anonymous pipes. Windows has no signals: SIGKILL ends the process with TerminateProcess
// (exit status 128 + 9, as POSIX reports a killed process), SIGINT and SIGTERM become a
// Ctrl-Break for the server's process group, which the console closes on like on a signal; it
// reaches the server only where it shares this process's console. No file-size limit exists.
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cwctype>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "server_process.hpp"

namespace quorvel::client {

struct ServerProcess::Host {
    PROCESS_INFORMATION process{};
    HANDLE stdin_write = nullptr;
    int exit_status = -1;
    bool exited = false;
};

namespace {

constexpr int killed_status = 128 + kill_signal;

std::wstring widen(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          size);
    return wide;
}

std::wstring upper(std::wstring name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return name;
}

// This process's environment with the options' changes, as a block for CreateProcessW: sorted
// "NAME=value" strings (names compared without case), each ended by a NUL, then one more NUL.
std::wstring child_environment(const ServerOptions& options) {
    std::map<std::wstring, std::wstring> variables;  // by upper-case name: the entry
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            const std::wstring text(entry);
            const auto equals = text.find(L'=', 1);  // "=C:=C:\..." entries begin with '='
            if (equals != std::wstring::npos) {
                variables[upper(text.substr(0, equals))] = text;
            }
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : options.environment) {
        const std::wstring wide_name = widen(name);
        if (value) {
            variables[upper(wide_name)] = wide_name + L"=" + widen(*value);
        } else {
            variables.erase(upper(wide_name));
        }
    }
    std::wstring block;
    for (const auto& [name, entry] : variables) {
        block += entry;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// One process is created at a time, so that a second server never inherits the pipe ends meant
// for the first.
std::mutex creation;

}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& binary,
                             const std::filesystem::path& start_directory,
                             const ServerOptions& options)
    : options_(options), host_(std::make_unique<Host>()) {
    std::wstring command_line = L"\"" + binary.wstring() + L"\"";
    std::wstring environment = child_environment(options);
    const std::wstring directory = start_directory.wstring();

    HANDLE in_read = nullptr, out_write = nullptr, err_write = nullptr;
    HANDLE out_read = nullptr, err_read = nullptr;
    {
        const std::lock_guard lock(creation);
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!::CreatePipe(&in_read, &host_->stdin_write, &inherited, 0) ||
            !::CreatePipe(&out_read, &out_write, &inherited, 0) ||
            !::CreatePipe(&err_read, &err_write, &inherited, 0)) {
            throw std::runtime_error("CreatePipe failed");
        }
        // The parent's ends stay here.
        for (HANDLE own : {host_->stdin_write, out_read, err_read}) {
            ::SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in_read;
        startup.hStdOutput = out_write;
        startup.hStdError = err_write;
        const BOOL created =
            ::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP,
                             environment.data(), directory.c_str(), &startup, &host_->process);
        for (HANDLE child_end : {in_read, out_write, err_write}) {
            ::CloseHandle(child_end);
        }
        if (!created) {
            for (HANDLE own : {host_->stdin_write, out_read, err_read}) {
                ::CloseHandle(own);
            }
            throw std::runtime_error("CreateProcessW failed for " + binary.string());
        }
    }
    // Text written in text mode ends its lines with CR LF: the lines are given as on POSIX.
    const auto read_stream = [this](HANDLE pipe, Stream stream) {
        char buffer[65536];
        bool carriage_return = false;  // the last byte read, held back
        for (;;) {
            before_read(stream);
            DWORD got = 0;
            if (!::ReadFile(pipe, buffer + 1, sizeof buffer - 1, &got, nullptr) || got == 0) {
                break;  // the server closed its end
            }
            std::size_t kept = 0;
            if (carriage_return && buffer[1] != '\n') {
                buffer[kept++] = '\r';
            }
            for (DWORD i = 1; i <= got; ++i) {
                if (buffer[i] == '\r' && (i == got || buffer[i + 1] == '\n')) {
                    continue;
                }
                buffer[kept++] = buffer[i];
            }
            carriage_return = buffer[got] == '\r';
            take_output(stream, buffer, kept);
        }
        if (carriage_return) {
            take_output(stream, "\r", 1);
        }
        ::CloseHandle(pipe);
        end_of_output(stream);
    };
    stdout_reader_ = std::thread(read_stream, out_read, Stream::out);
    stderr_reader_ = std::thread(read_stream, err_read, Stream::err);
}

ServerProcess::~ServerProcess() {
    hold_stdout(false);
    if (host_->stdin_write != nullptr) {
        ::CloseHandle(host_->stdin_write);
    }
    if (running()) {
        ::TerminateProcess(host_->process.hProcess, killed_status);
        wait_for_exit(std::chrono::seconds(5));
    }
    wait_for_streams();
    ::CloseHandle(host_->process.hThread);
    ::CloseHandle(host_->process.hProcess);
}

void ServerProcess::command(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(host_->stdin_write, text.data(), static_cast<DWORD>(text.size()), &written,
                nullptr);
}

int ServerProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    if (host_->exited) {
        return host_->exit_status;
    }
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE - 1);
    if (::WaitForSingleObject(host_->process.hProcess, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) {
        return -1;
    }
    DWORD status = 0;
    ::GetExitCodeProcess(host_->process.hProcess, &status);
    host_->exited = true;
    host_->exit_status = static_cast<int>(status);
    return host_->exit_status;
}

void ServerProcess::send_signal(int signal) {
    if (host_->exited) {
        return;
    }
    if (signal == SIGINT || signal == SIGTERM) {
        ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, host_->process.dwProcessId);
    } else {
        ::TerminateProcess(host_->process.hProcess, killed_status);
    }
}

long ServerProcess::pid() const {
    return static_cast<long>(host_->process.dwProcessId);
}

long ServerProcess::open_descriptors() const {
    long lowest = -1;
    for (int sample = 0; sample < 5; ++sample) {
        DWORD count = 0;
        if (::GetProcessHandleCount(host_->process.hProcess, &count)) {
            lowest =
                lowest < 0 ? static_cast<long>(count) : std::min(lowest, static_cast<long>(count));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    return lowest;
}

long ServerProcess::resident_kib() const {
    return -1;  // psapi's working set is not the resident size the soak compares
}

std::chrono::nanoseconds ServerProcess::cpu_time() const {
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!::GetProcessTimes(host_->process.hProcess, &created, &ended, &kernel, &user)) {
        return std::chrono::nanoseconds(-1);
    }
    const auto ticks = [](const FILETIME& time) {  // 100 ns each
        return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return std::chrono::nanoseconds((ticks(kernel) + ticks(user)) * 100);
}

}  // namespace quorvel::client
