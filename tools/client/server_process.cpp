#include "server_process.hpp"

#include <algorithm>
#include <thread>

namespace quorvel::client {

namespace {

constexpr std::size_t read_buffer_size = 65536;

std::size_t index_of(bool is_stdout) {
    return is_stdout ? 0 : 1;
}

}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& binary,
                             const std::filesystem::path& start_directory,
                             const ServerOptions& options)
    : options_(options) {
    start(binary, start_directory);
    readers_[0] = std::thread(&ServerProcess::read_to_end, this, Stream::out);
    readers_[1] = std::thread(&ServerProcess::read_to_end, this, Stream::err);
}

ServerProcess::~ServerProcess() {
    hold_stdout(false);
    close_stdin();
    if (running()) {
        kill();
        wait_for_exit(std::chrono::seconds(5));
    }
    wait_for_streams();
}

void ServerProcess::read_to_end(Stream stream) {
    std::string buffer(read_buffer_size, '\0');
    for (;;) {
        before_read(stream);
        const std::size_t got = read_some(stream, buffer.data(), buffer.size());
        if (got == 0) {
            break;
        }
        take_output(stream, buffer.data(), got);
    }
    close_stream(stream);
    end_of_output(stream);
}

void ServerProcess::wait_for_streams() {
    for (std::thread& reader : readers_) {
        if (reader.joinable()) {
            reader.join();
        }
    }
}

void ServerProcess::command(const std::string& line) {
    write_stdin(line + "\n");
}

void ServerProcess::write_input_and_close(const std::string& bytes) {
    if (!bytes.empty()) {
        write_stdin(bytes);
    }
    close_stdin();
}

int ServerProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    if (!exit_status_) {
        exit_status_ = exit_status_within(timeout);
    }
    return exit_status_.value_or(-1);
}

void ServerProcess::send_signal(int signal) {
    if (exit_status_) {
        return;
    }
    if (signal == kill_signal) {
        kill();
    } else {
        send_host_signal(signal);
    }
}

int ServerProcess::quit(std::chrono::milliseconds timeout) {
    command("q");
    return wait_for_exit(timeout);
}

long ServerProcess::open_descriptors() const {
    long lowest = -1;
    for (int sample = 0; sample < 5; ++sample) {
        const long count = descriptor_count();
        if (count >= 0) {
            lowest = lowest < 0 ? count : std::min(lowest, count);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    return lowest;
}

// Where the host ends its text lines with CR LF, a CR is held back until the next byte tells
// whether it ends a line (dropped) or is text of its own (kept).
void ServerProcess::take_output(Stream stream, const char* bytes, std::size_t size) {
    if (!crlf_line_ends || !options_.text_line_ends) {
        keep_output(stream, bytes, size);
        return;
    }
    bool& carriage_return = carriage_return_[index_of(stream == Stream::out)];
    std::string text;
    text.reserve(size + 1);
    for (std::size_t i = 0; i < size; ++i) {
        if (carriage_return && bytes[i] != '\n') {
            text.push_back('\r');
        }
        carriage_return = bytes[i] == '\r';
        if (!carriage_return) {
            text.push_back(bytes[i]);
        }
    }
    keep_output(stream, text.data(), text.size());
}

void ServerProcess::keep_output(Stream stream, const char* bytes, std::size_t size) {
    const bool is_stdout = stream == Stream::out;
    StreamCount& count = is_stdout ? stdout_count_ : stderr_count_;
    const std::string& marker = is_stdout ? options_.stdout_marker : options_.stderr_marker;
    std::string& pending = pending_[index_of(is_stdout)];
    std::string& kept = is_stdout ? stdout_ : stderr_;
    const std::size_t kept_limit =
        is_stdout ? options_.kept_stdout_bytes : options_.kept_stderr_bytes;
    std::lock_guard lock(mutex_);
    count.bytes += static_cast<long>(size);
    if (kept.size() < kept_limit) {
        kept.append(bytes, std::min(size, kept_limit - kept.size()));
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != '\n') {
            pending.push_back(bytes[i]);
            continue;
        }
        ++count.lines;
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

void ServerProcess::end_of_output(Stream stream) {
    bool& carriage_return = carriage_return_[index_of(stream == Stream::out)];
    if (carriage_return) {
        carriage_return = false;
        keep_output(stream, "\r", 1);  // the last byte written
    }
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

void ServerProcess::before_read(Stream stream) {
    if (stream == Stream::out) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !stdout_held_; });
    }
    if (options_.read_pause.count() > 0) {
        std::this_thread::sleep_for(options_.read_pause);
    }
}

void ServerProcess::hold_stdout(bool held) {
    std::lock_guard lock(mutex_);
    stdout_held_ = held;
    changed_.notify_all();
}

std::vector<std::string> ServerProcess::log_lines() {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::string ServerProcess::stdout_text() {
    std::lock_guard lock(mutex_);
    return stdout_;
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
