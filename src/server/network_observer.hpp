// A watcher of the network (the web console): told on the server's thread of each request
// served, each log line and each status line. The server runs without one (the pointer in
// ServerState is null); a watcher must copy what it needs and return at once, never waiting on
// anything but a short lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/front_end.hpp"

namespace quorvel {

struct ServerState;

// One request as the station finds it answered.
struct ServedRequest {
    int station = 0;  // 1..31
    std::uint8_t network_code = 0;
    std::uint8_t application_code = 0;
    std::string_view command;  // the task table's name of the request as posted; "" if unknown
    // The name of the request the mailbox held at the end: a boot that found its application
    // was rewritten into "chbin".
    std::string_view served_as;
    std::uint8_t error = 0;           // the reply's error code
    std::uint8_t first_own_byte = 0;  // the reply's first own byte (an open's file number)
};

class NetworkObserver {
  public:
    virtual ~NetworkObserver() = default;

    // After the station's mailbox is closed; state is the server's, as the request left it.
    virtual void on_request_served(const ServedRequest& request, const ServerState& state) = 0;
    virtual void on_log_line(std::string_view line) = 0;
    virtual void on_log_cleared() = 0;
    virtual void on_status(std::string_view text) = 0;
};

// The front-end a server is given when a watcher looks on: every call goes to the real
// front-end, and the log and status lines also to the watcher.
class ObservedFrontEnd : public FrontEnd {
  public:
    ObservedFrontEnd(FrontEnd& inner, NetworkObserver& observer)
        : inner_(inner), observer_(observer) {}

    void append_log_line(std::string_view line) override {
        inner_.append_log_line(line);
        observer_.on_log_line(line);
    }
    void clear_log() override {
        inner_.clear_log();
        observer_.on_log_cleared();
    }
    void set_wakeup(std::optional<ServiceClock::time_point> when) override {
        inner_.set_wakeup(when);
    }
    void set_watch_handle(std::optional<WatchHandle> handle) override {
        inner_.set_watch_handle(handle);
    }
    void show_notice(std::string_view title, std::string_view text) override {
        inner_.show_notice(title, text);
    }
    std::optional<std::string> choose_file(const std::string& directory,
                                           const std::string& start_directory) override {
        return inner_.choose_file(directory, start_directory);
    }
    void show_status(std::string_view text) override {
        inner_.show_status(text);
        observer_.on_status(text);
    }

  private:
    FrontEnd& inner_;
    NetworkObserver& observer_;
};

}  // namespace quorvel
