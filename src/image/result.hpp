// Results of the image library: a value or a one-line error message, never an exception.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quorvel::image {

struct Error {
    std::string message;
};

// Marks success of an operation that yields nothing.
struct Done {};

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : content_(std::move(value)) {}      // NOLINT: implicit by design
    Result(Error error) : content_(std::move(error)) {}  // NOLINT: implicit by design

    bool ok() const { return std::holds_alternative<T>(content_); }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<T>(content_); }
    const T& value() const { return std::get<T>(content_); }
    const Error& error() const { return std::get<Error>(content_); }

  private:
    std::variant<T, Error> content_;
};

using Status = Result<Done>;

// The error of a failed result, with a prefix naming where it happened ("disk.fd: ...").
inline Error prefixed(const std::string& prefix, const Error& error) {
    return Error{prefix + ": " + error.message};
}

}  // namespace quorvel::image
