// The one error type and result template inside the suite. Published faces
// keep their own forms (HRESULT, status codes, end events); code behind them
// returns a Result and turns its Error into the published form at the edge.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// Why something failed: a sentence a person can read, and a number where the
// failure has one (an errno, an engine error number), 0 where it has none.
struct Error {
  std::string message;
  int code = 0;
};

// A value, or the Error that kept it from being made. A default Result<void>
// is a success.
template <class T>
class [[nodiscard]] Result {
 public:
  static_assert(!std::is_same_v<std::remove_cv_t<T>, Error>, "a Result holds a value or an Error, not both");

  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only on success.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only on failure.
  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const& { return error_; }
  Error&& error() && { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

// Shorthands for a failure: return Fail("…"); in a function returning any Result.
inline Error Fail(std::string message, int code = 0) { return Error{std::move(message), code}; }

}  // namespace platform
