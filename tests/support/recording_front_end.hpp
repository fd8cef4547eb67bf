// A front-end that records what the core asks of it, for tests that drive the core directly.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "server/server.hpp"

namespace quorvel::test {

struct Notice {
    std::string title;
    std::string text;
};

class RecordingFrontEnd : public FrontEnd {
  public:
    void append_log_line(std::string_view line) override { log.emplace_back(line); }
    void clear_log() override {
        log.clear();
        ++clear_count;
    }
    void set_wakeup(std::optional<ServiceClock::time_point> when) override { wakeup = when; }
    void set_watch_handle(std::optional<WatchHandle> handle) override { watch_handle = handle; }
    void show_status(std::string_view text) override { status_lines.emplace_back(text); }
    void show_notice(std::string_view title, std::string_view text) override {
        notices.push_back({std::string(title), std::string(text)});
    }
    // The chooser a browse is given: answers from choices, in turn (nullopt once they run out).
    FileChooser chooser() {
        return [this](const std::string& directory, const std::string& start_directory) {
            return choose_file(directory, start_directory);
        };
    }
    std::optional<std::string> choose_file(const std::string& directory,
                                           const std::string& start_directory) {
        chooser_directories.push_back(directory);
        chooser_fallbacks.push_back(start_directory);
        if (choices.empty()) {
            return std::nullopt;
        }
        auto choice = choices.front();
        choices.pop_front();
        return choice;
    }

    std::vector<std::string> log;
    int clear_count = 0;
    // The cycle runs while a wakeup is armed.
    bool cycle_running() const { return wakeup.has_value(); }

    std::optional<ServiceClock::time_point> wakeup;
    std::optional<WatchHandle> watch_handle;
    std::vector<std::string> status_lines;
    std::vector<Notice> notices;
    std::deque<std::optional<std::string>> choices;  // the chooser's answers, in turn
    std::vector<std::string> chooser_directories;
    std::vector<std::string> chooser_fallbacks;
};

}  // namespace quorvel::test
