// A watcher of the network (the web console): told on the server's thread of each request
// served, each log line and each status line, as plain values it may keep. The server runs
// without one; a watcher must copy what it needs and return at once, never waiting on anything
// but a short lock. Part of the core's public interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// A logical file a station holds open: its number and the name it was opened by
// ("B:NOTES.TXT", the station's bytes shown as the log shows them).
struct HeldFile {
    int number = 0;
    std::string name;
};

// One request as the station finds it answered.
struct ServedRequest {
    int station = 0;  // 1..31
    std::uint8_t network_code = 0;
    std::uint8_t application_code = 0;
    // The two names view the task table, which lasts as long as the program: a copy of the
    // request may be kept.
    std::string_view command;  // the task table's name of the request as posted; "" if unknown
    // The name of the request the mailbox held at the end: a boot that found its application
    // was rewritten into "chbin".
    std::string_view served_as;
    std::uint8_t error = 0;           // the reply's error code
    std::uint8_t first_own_byte = 0;  // the reply's first own byte (an open's file number)
    // The NR3.DAT entry the station booted, as "A:NAME.EXT"; empty before its first boot.
    std::string application;
    int open_files = 0;            // logical files the station opened and still holds
    std::vector<HeldFile> opened;  // those files, lowest number first
};

// How the server runs, with the status line that changed it ("" when only the directories may
// have changed).
struct NetworkStatus {
    std::string text;
    std::string mode;  // "polling", "rotation" or "immediate"
    bool polling_for_good = false;
    std::string start_directory;
    std::string system_directory;
    std::string work_directory;
};

class NetworkObserver {
  public:
    virtual ~NetworkObserver() = default;

    // After the station's mailbox is closed.
    virtual void on_request_served(const ServedRequest& request) = 0;
    virtual void on_log_line(std::string_view line) = 0;
    virtual void on_log_cleared() = 0;
    virtual void on_status(const NetworkStatus& status) = 0;
};

}  // namespace quorvel
