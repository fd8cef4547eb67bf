#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>

#include "host/host_path.hpp"
#include "utf8_arguments.hpp"

namespace quorvel::tools {

namespace {

UINT original_output_code_page = 0;

void give_back_output_code_page() {
    ::SetConsoleOutputCP(original_output_code_page);
}

bool is_console(DWORD standard_handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(standard_handle), &mode) != 0;
}

}  // namespace

std::vector<std::string> utf8_command_line_arguments(std::wstring_view command_line) {
    // CommandLineToArgvW reads a null-terminated text, and an empty one as the program alone.
    const std::wstring terminated(command_line);
    int count = 0;
    LPWSTR* const arguments = ::CommandLineToArgvW(terminated.c_str(), &count);
    std::vector<std::string> texts;
    if (arguments == nullptr) {
        return texts;
    }
    for (int i = 0; i < count; ++i) {
        // The UTF-16 to UTF-8 conversion of host names (an unpaired surrogate becomes U+FFFD).
        texts.push_back(path_text(std::filesystem::path(arguments[i])));
    }
    ::LocalFree(arguments);
    return texts;
}

Utf8Arguments::Utf8Arguments(int argc, char** argv)
    : texts_(utf8_command_line_arguments(::GetCommandLineW())) {
    // The runtime's own split, should the command line not split (it always does).
    if (texts_.empty()) {
        texts_.assign(argv, argv + argc);
    }
    for (std::string& text : texts_) {
        pointers_.push_back(text.data());
    }
    pointers_.push_back(nullptr);
}

void show_utf8_on_console() {
    if (original_output_code_page != 0 ||
        (!is_console(STD_OUTPUT_HANDLE) && !is_console(STD_ERROR_HANDLE))) {
        return;
    }
    original_output_code_page = ::GetConsoleOutputCP();
    if (original_output_code_page != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
        std::atexit(give_back_output_code_page);
    }
}

}  // namespace quorvel::tools
