// run_tool on Windows: CreateProcessW with stdin read from a scratch file and stdout and stderr
// written to scratch files, the arguments quoted the way the program's C runtime splits them.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "support/tool_process.hpp"

namespace quorvel::test {

namespace {

std::wstring widen(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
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

// A scratch file, removed when it goes out of scope.
class ScratchFile {
  public:
    explicit ScratchFile(const std::string& contents = "") {
        wchar_t name[MAX_PATH];
        const std::wstring directory = std::filesystem::temp_directory_path().wstring();
        if (::GetTempFileNameW(directory.c_str(), L"qvt", 0, name) == 0) {
            throw std::runtime_error("GetTempFileNameW failed");
        }
        path_ = name;
        std::ofstream(path_, std::ios::binary) << contents;
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // A handle the child inherits, for reading or for writing.
    HANDLE open(bool for_writing) const {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        return ::CreateFileW(path_.c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                             for_writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    }
    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    std::filesystem::path path_;
};

// One child is created at a time, so that none inherits the handles meant for another.
std::mutex creation;

}  // namespace

ToolResult run_tool(const std::string& binary, const std::vector<std::string>& args,
                    const std::string& input, std::chrono::milliseconds timeout) {
    const ScratchFile in(input), out, err;
    std::wstring command_line = quoted(widen(binary));
    for (const std::string& arg : args) {
        command_line += L" " + quoted(widen(arg));
    }
    PROCESS_INFORMATION process{};
    {
        const std::lock_guard lock(creation);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.open(false);
        startup.hStdOutput = out.open(true);
        startup.hStdError = err.open(true);
        const BOOL created = ::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                              0, nullptr, nullptr, &startup, &process);
        for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
            ::CloseHandle(handle);
        }
        if (!created) {
            throw std::runtime_error("CreateProcessW failed for " + binary);
        }
    }
    ToolResult result;
    const auto ms = std::min<std::chrono::milliseconds::rep>(timeout.count(), INFINITE - 1);
    if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(ms)) == WAIT_OBJECT_0) {
        DWORD status = 0;
        ::GetExitCodeProcess(process.hProcess, &status);
        result.status = static_cast<int>(status);
    } else {
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    result.out = out.text();
    result.err = err.text();
    return result;
}

}  // namespace quorvel::test
