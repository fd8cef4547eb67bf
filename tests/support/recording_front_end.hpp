// A front-end that records what the core asks of it, for tests that drive the core directly.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "server/front_end.hpp"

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
    void start_cycle_timer() override { timer_running = true; }
    void stop_cycle_timer() override { timer_running = false; }
    void show_notice(std::string_view title, std::string_view text) override {
        notices.push_back({std::string(title), std::string(text)});
    }
    std::optional<std::string> choose_file(const std::string& directory,
                                           const std::string& start_directory) override {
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
    bool timer_running = false;
    std::vector<Notice> notices;
    std::deque<std::optional<std::string>> choices;  // the chooser's answers, in turn
    std::vector<std::string> chooser_directories;
    std::vector<std::string> chooser_fallbacks;
};

}  // namespace quorvel::test
