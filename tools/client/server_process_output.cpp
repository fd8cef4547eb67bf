/*
 * Turns the bytes the reader threads deliver into kept output and counts, all under mutex_, and
 * lets callers wait on them. A reader calls before_read ahead of each read, take_output with what
 * it read and end_of_output at the stream's end; these and hold_stdout notify changed_, so the
 * waiting accessors check their condition again.
 */
#include "server_process.hpp"

#include <thread>

namespace quorvel::client {

// A line is counted, matched against the marker and, for stdout, kept only when its LF arrives;
// bytes after the last LF wait in pending for the next call. Stderr keeps a byte prefix: with
// kept_stderr_bytes 10 and 8 kept, a 5-byte piece adds 2.
void ServerProcess::take_output(Stream stream, const char* bytes, std::size_t size) {
    const bool is_stdout = stream == Stream::out;
    StreamCount& count = is_stdout ? stdout_count_ : stderr_count_;
    const std::string& marker = is_stdout ? options_.stdout_marker : options_.stderr_marker;
    std::string& pending = pending_[is_stdout ? 0 : 1];
    std::lock_guard lock(mutex_);
    count.bytes += static_cast<long>(size);
    if (!is_stdout && stderr_.size() < options_.kept_stderr_bytes) {
        stderr_.append(bytes, std::min(size, options_.kept_stderr_bytes - stderr_.size()));
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != '\n') {
            pending.push_back(bytes[i]);
            continue;
        }
        ++count.lines;
        // rfind from position 0 matches only at the start, so this tests that the line begins with
        // the marker.
        if (!marker.empty() && pending.rfind(marker, 0) == 0) {
            ++count.marked_lines;
        }
        if (is_stdout && lines_.size() < options_.kept_stdout_lines) {
            lines_.push_back(std::move(pending));
        }
        pending.clear();
    }
    changed_.notify_all();
}

void ServerProcess::end_of_output(Stream) {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

void ServerProcess::before_read(Stream stream) {
    if (stream == Stream::out) {
        std::unique_lock lock(mutex_);
        // Blocks the stdout reader until hold_stdout(false) notifies, so the pipe fills as for a
        // reader that stopped.
        changed_.wait(lock, [this] { return !stdout_held_; });
    }
    if (options_.read_pause.count() > 0) {
        std::this_thread::sleep_for(options_.read_pause);
    }
}

void ServerProcess::wait_for_streams() {
    for (std::thread* reader : {&stdout_reader_, &stderr_reader_}) {
        if (reader->joinable()) {
            reader->join();
        }
    }
}

void ServerProcess::hold_stdout(bool held) {
    std::lock_guard lock(mutex_);
    stdout_held_ = held;
    changed_.notify_all();
}

int ServerProcess::quit(std::chrono::milliseconds timeout) {
    command("q");
    return wait_for_exit(timeout);
}

std::vector<std::string> ServerProcess::log_lines() {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::string ServerProcess::stderr_text() {
    std::lock_guard lock(mutex_);
    return stderr_;
}

bool ServerProcess::wait_for_stderr(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return stderr_.find(text) != std::string::npos; });
}

bool ServerProcess::wait_for_log(const std::function<bool(const std::string&)>& predicate,
                                 std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::size_t checked = 0;
    // checked lives across wakeups, so each line is tested once: after 3 lines fail, the next
    // wakeup starts at the fourth.
    return changed_.wait_for(lock, timeout, [&] {
        for (; checked < lines_.size(); ++checked) {
            if (predicate(lines_[checked])) {
                return true;
            }
        }
        return false;
    });
}

bool ServerProcess::wait_for_log_line(const std::string& line, std::chrono::milliseconds timeout) {
    return wait_for_log([&](const std::string& candidate) { return candidate == line; }, timeout);
}

}  // namespace quorvel::client
