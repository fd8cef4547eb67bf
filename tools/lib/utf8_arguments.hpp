// A program's command line as UTF-8 text, and a console that shows UTF-8 text as such.
//
// Paths and names are UTF-8 inside the tools. On Windows the C runtime hands main() its
// arguments in the ANSI code page, which cannot hold "Ωmega": the arguments are taken again from
// the UTF-16 command line. Elsewhere argv is already the bytes the user typed and is kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::tools {

class Utf8Arguments {
  public:
    Utf8Arguments(int argc, char** argv);
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    int argc() const { return static_cast<int>(texts_.size()); }
    // argv[argc] is a null pointer, as main's is.
    char** argv() { return pointers_.data(); }
    const std::vector<std::string>& texts() const { return texts_; }

  private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

#ifdef _WIN32
// A UTF-16 command line split the way the C runtime splits it (CommandLineToArgvW), each
// argument as UTF-8; the first is the program.
std::vector<std::string> utf8_command_line_arguments(std::wstring_view command_line);
#endif

// When standard output or standard error is a console, lets it show the UTF-8 bytes the tool
// writes (its output code page becomes UTF-8 until the program ends, then is given back).
// Pipes and files get the same bytes either way. Does nothing outside Windows.
void show_utf8_on_console();

}  // namespace quorvel::tools
