#include "run_program.hpp"

#include <limits>
#include <thread>

#include "server_process.hpp"

namespace quorvel::client {

ProgramResult run_program(const std::string& binary, const std::vector<std::string>& arguments,
                          const std::string& input, std::chrono::milliseconds timeout,
                          const std::filesystem::path& working_directory) {
    ServerOptions options;
    options.arguments = arguments;
    options.kept_stdout_lines = 0;
    options.kept_stdout_bytes = std::numeric_limits<std::size_t>::max();
    options.text_line_ends = false;
    ServerProcess process(std::filesystem::path(std::u8string(binary.begin(), binary.end())),
                          working_directory, options);
    // Written on a thread of its own: a program that reads its input only in part, or not at
    // all, still ends (and then ends the write) or meets the timeout.
    std::thread writer([&] { process.write_input_and_close(input); });
    ProgramResult result;
    result.status = process.wait_for_exit(timeout);
    if (result.status < 0) {
        process.send_signal(kill_signal);
        process.wait_for_exit(std::chrono::seconds(5));
    }
    writer.join();
    process.wait_for_streams();
    result.out = process.stdout_text();
    result.err = process.stderr_text();
    return result;
}

}  // namespace quorvel::client
