// What the server's thread hands the web console: copies, never references into its state.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

namespace quorvel::web {

using Clock = std::chrono::steady_clock;

struct RequestEvent {
    Clock::time_point at;
    int station = 0;
    std::string command;  // the task's name; "" for an unknown code
    std::uint8_t network_code = 0;
    std::uint8_t application_code = 0;
    std::uint8_t error = 0;
    std::string application;  // the booted application's NR3.DAT entry, "" before a boot
    int open_files = 0;       // logical files the station holds open after the request
};

struct LogLineEvent {
    std::string line;
};

struct LogClearedEvent {};

// A status line, with what the server's thread knew of the run when it showed it.
struct StatusEvent {
    std::string text;
    std::string mode;  // "polling", "rotation", "immediate"
    bool polling_for_good = false;
    std::string start_directory;
    std::string system_directory;
    std::string work_directory;
};

using WebEvent = std::variant<RequestEvent, LogLineEvent, LogClearedEvent, StatusEvent>;

}  // namespace quorvel::web
