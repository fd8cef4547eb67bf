// The Windows side of the process driver: CreateProcessW with the three standard streams on
// anonymous pipes, the arguments quoted the way the program's C runtime splits them. Windows has
// no signals: SIGKILL ends the process with TerminateProcess (exit status 128 + 9, as POSIX
// reports a killed process), SIGINT and SIGTERM become a Ctrl-Break for the server's process
// group, which the console closes on like on a signal; it reaches the server only where it
// shares this process's console. No file-size limit exists.
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cwctype>
#include <map>
#include <mutex>
#include <stdexcept>

#include "server_process.hpp"

namespace quorvel::client {

struct ServerProcess::Host {
    PROCESS_INFORMATION process{};
    HANDLE stdin_write = nullptr;
    HANDLE stream_reads[2] = {nullptr, nullptr};  // stdout, stderr
};

const bool ServerProcess::crlf_line_ends = true;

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

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result.push_back(c);
    }
    result.append(backslashes * 2, L'\\');  // before the closing quote
    result.push_back(L'"');
    return result;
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

void ServerProcess::start(const std::filesystem::path& binary,
                          const std::filesystem::path& start_directory) {
    host_.reset(new Host);
    std::wstring command_line = quoted(binary.wstring());
    for (const std::string& argument : options_.arguments) {
        command_line += L" " + quoted(widen(argument));
    }
    std::wstring environment = child_environment(options_);
    const std::wstring directory = start_directory.wstring();

    HANDLE in_read = nullptr, out_write = nullptr, err_write = nullptr;
    HANDLE& out_read = host_->stream_reads[0];
    HANDLE& err_read = host_->stream_reads[1];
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
}

std::size_t ServerProcess::read_some(Stream stream, char* buffer, std::size_t size) {
    DWORD got = 0;
    if (!::ReadFile(host_->stream_reads[stream == Stream::out ? 0 : 1], buffer,
                    static_cast<DWORD>(size), &got, nullptr)) {
        return 0;  // the program closed its end
    }
    return got;
}

void ServerProcess::close_stream(Stream stream) {
    ::CloseHandle(host_->stream_reads[stream == Stream::out ? 0 : 1]);
}

void ServerProcess::write_stdin(const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        DWORD wrote = 0;
        if (!::WriteFile(host_->stdin_write, bytes.data() + written,
                         static_cast<DWORD>(bytes.size() - written), &wrote, nullptr) ||
            wrote == 0) {
            break;  // the program closed its end
        }
        written += wrote;
    }
}

void ServerProcess::close_stdin() {
    if (host_->stdin_write != nullptr) {
        ::CloseHandle(host_->stdin_write);
        host_->stdin_write = nullptr;
    }
}

std::optional<int> ServerProcess::exit_status_within(std::chrono::milliseconds timeout) {
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE - 1);
    if (::WaitForSingleObject(host_->process.hProcess, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD status = 0;
    ::GetExitCodeProcess(host_->process.hProcess, &status);
    return static_cast<int>(status);
}

void ServerProcess::kill() {
    ::TerminateProcess(host_->process.hProcess, killed_status);
}

void ServerProcess::send_host_signal(int signal) {
    if (signal == SIGINT || signal == SIGTERM) {
        ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, host_->process.dwProcessId);
    } else {
        kill();
    }
}

void ServerProcess::HostDeleter::operator()(Host* host) const {
    if (host->process.hProcess != nullptr) {
        ::CloseHandle(host->process.hThread);
        ::CloseHandle(host->process.hProcess);
    }
    delete host;
}

long ServerProcess::pid() const {
    return static_cast<long>(host_->process.dwProcessId);
}

long ServerProcess::descriptor_count() const {
    DWORD count = 0;
    return ::GetProcessHandleCount(host_->process.hProcess, &count) ? static_cast<long>(count) : -1;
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
