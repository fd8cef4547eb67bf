// Failures of the command-line tools, each with the exit status the tool ends with.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvel::tools {

namespace exit_status {
inline constexpr int success = 0;
inline constexpr int failed = 1;     // the server or the file answered an error
inline constexpr int bad_usage = 2;  // bad arguments
inline constexpr int timeout = 3;    // the server did not answer in time
}  // namespace exit_status

class ToolError : public std::runtime_error {
  public:
    ToolError(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

// A file or reply that cannot be used: exit status 1.
inline ToolError failure(const std::string& message) {
    return ToolError(exit_status::failed, message);
}
// An argument that cannot be used: exit status 2.
inline ToolError bad_usage(const std::string& message) {
    return ToolError(exit_status::bad_usage, message);
}

}  // namespace quorvel::tools
