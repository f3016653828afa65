#pragma once
// Errors travel as values with a message for people ("context: system error");
// nothing throws across the page bridge.
#include <string>
#include <utility>
#include <variant>

namespace vantelo {

struct Error {
  std::string message;
};

// Either a value or an Error. `Result<void>` is spelled `Status`.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& error() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, Error> state_;
};

class Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error.message)), failed_(true) {}
  static Status success() { return {}; }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool failed_ = false;
};

// "context: detail", the one shape of every error text.
inline Error error_with_context(std::string_view context, std::string_view detail) {
  std::string text(context);
  text += ": ";
  text += detail;
  return Error{std::move(text)};
}

}  // namespace vantelo
