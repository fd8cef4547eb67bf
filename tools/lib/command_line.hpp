// Running a tool's command line: parse, run the chosen command, turn failures into exit
// statuses (2 for bad usage, the command's own status for the rest). status_on_success is read
// once the command has run, as some commands set it. --version prints "TOOL VERSION".
// Standard input and output carry the bytes of files (put -, get -o -, record get, system), so
// on Windows they are switched to binary: no line-end translation. The arguments are parsed as
// UTF-8 text on every host, and a console shows the UTF-8 names the tool prints.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "lib/tool_error.hpp"
#include "lib/utf8_arguments.hpp"
#include "quorvel_version.hpp"
#include "text/station_text.hpp"

namespace quorvel::tools {

inline int run_command_line(CLI::App& app, int argc, char** argv, const char* tool,
                            const int& status_on_success) {
#ifdef _WIN32
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
#endif
    show_utf8_on_console();
    Utf8Arguments arguments(argc, argv);
    app.set_version_flag("--version", std::string(tool) + " " + version,
                         "show the version and exit");
    try {
        app.parse(arguments.argc(), arguments.argv());
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? exit_status::success : exit_status::bad_usage;
    } catch (const ToolError& error) {
        // An empty message: the command has reported its failures itself. A message is one
        // line whatever the names it holds: their control bytes are shown as \xHH.
        if (*error.what() != '\0') {
            std::fprintf(stderr, "%s: %s\n", tool, host_text(error.what()).c_str());
        }
        return error.status();
    }
    return status_on_success;
}

}  // namespace quorvel::tools
