#ifndef BRENVO_LOGICALRESULT_H
#define BRENVO_LOGICALRESULT_H

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>

namespace brenvo {

/// Whether an operation succeeded; deliberately not a bool, so results are checked
/// with succeeded() / failed() rather than guessed at.
class [[nodiscard]] LogicalResult {
public:
  /// A successful result when `isSuccess` holds.
  static LogicalResult success(bool isSuccess = true) { return LogicalResult(isSuccess); }
  /// A failed result when `isFailure` holds.
  static LogicalResult failure(bool isFailure = true) { return LogicalResult(!isFailure); }

  /// True on success.
  constexpr bool succeeded() const { return isSuccess_; }
  /// True on failure.
  constexpr bool failed() const { return !isSuccess_; }

  friend bool operator==(LogicalResult a, LogicalResult b) { return a.isSuccess_ == b.isSuccess_; }

private:
  constexpr explicit LogicalResult(bool isSuccess) : isSuccess_(isSuccess) {}
  bool isSuccess_;
};

/// A successful result when `isSuccess` holds.
inline LogicalResult success(bool isSuccess = true) {
  return LogicalResult::success(isSuccess);
}
/// A failed result when `isFailure` holds.
inline LogicalResult failure(bool isFailure = true) {
  return LogicalResult::failure(isFailure);
}
/// True when `result` is a success.
inline bool succeeded(LogicalResult result) {
  return result.succeeded();
}
/// True when `result` is a failure.
inline bool failed(LogicalResult result) {
  return result.failed();
}

/// A value, or a failure with none; converts to LogicalResult for the usual checks.
template <typename T>
class [[nodiscard]] FailureOr : public std::optional<T> {
public:
  /// A failure.
  FailureOr() : FailureOr(failure()) {}
  /// A failure; a successful LogicalResult carries no value and is a programming error.
  FailureOr(LogicalResult result) {
    assert(failed(result) && "a success needs a value");
    (void)result;
  }
  /// A failure from anything that reports one (a diagnostic, say).
  template <typename U>
  requires(std::is_convertible_v<U &&, LogicalResult> && !std::is_convertible_v<U &&, T> &&
           !std::is_same_v<std::remove_cvref_t<U>, LogicalResult> &&
           !std::is_base_of_v<FailureOr, std::remove_cvref_t<U>>) FailureOr(U &&failureLike)
      : FailureOr(static_cast<LogicalResult>(std::forward<U>(failureLike))) {}
  /// A success carrying `value`.
  FailureOr(T &&value) : std::optional<T>(std::move(value)) {}
  /// A success carrying `value`.
  FailureOr(const T &value) : std::optional<T>(value) {}
  /// A success carrying a value converted from `value`.
  template <typename U>
  requires(std::is_constructible_v<T, U &&> && !std::is_convertible_v<U &&, LogicalResult> &&
           !std::is_same_v<std::remove_cvref_t<U>, T> &&
           !std::is_base_of_v<FailureOr, std::remove_cvref_t<U>>) FailureOr(U &&value)
      : std::optional<T>(T(std::forward<U>(value))) {}
  /// Converts the value of another FailureOr, keeping a failure.
  template <typename U>
  requires(!std::is_same_v<U, T> && std::is_convertible_v<const U &, T>)
      FailureOr(const FailureOr<U> &other)
      : std::optional<T>(other.has_value() ? std::optional<T>(T(*other)) : std::nullopt) {}

  /// Success exactly when a value is held.
  operator LogicalResult() const { return success(this->has_value()); }
};

template <typename T>
FailureOr(T) -> FailureOr<T>;

/// A LogicalResult that reads as true on failure, so parsers chain as
/// `if (parser.parseX() || parser.parseY()) return failure();`.
class [[nodiscard]] ParseResult : public LogicalResult {
public:
  /// A success.
  ParseResult(LogicalResult result = success()) : LogicalResult(result) {}
  /// A result from anything that converts to LogicalResult (a diagnostic reports failure).
  template <typename U>
  requires(std::is_convertible_v<U &&, LogicalResult> &&
           !std::is_base_of_v<LogicalResult, std::remove_cvref_t<U>>) ParseResult(U &&x)
      : LogicalResult(static_cast<LogicalResult>(std::forward<U>(x))) {}

  /// True on failure.
  operator bool() const { return failed(); }
};

/// A parse result that may also say "nothing here to parse": no value, success or failure.
class [[nodiscard]] OptionalParseResult {
public:
  /// Nothing was parsed.
  OptionalParseResult() = default;
  /// Nothing was parsed.
  OptionalParseResult(std::nullopt_t) {}
  /// Something was parsed with this result.
  OptionalParseResult(LogicalResult result) : impl_(ParseResult(result)) {}
  /// Something was parsed with this result.
  OptionalParseResult(ParseResult result) : impl_(result) {}
  /// Something was parsed and failed (a diagnostic, say).
  template <typename U>
  requires(std::is_convertible_v<U &&, LogicalResult> &&
           !std::is_base_of_v<LogicalResult, std::remove_cvref_t<U>> &&
           !std::is_same_v<std::remove_cvref_t<U>, OptionalParseResult>) OptionalParseResult(U &&x)
      : impl_(ParseResult(static_cast<LogicalResult>(std::forward<U>(x)))) {}

  /// True when something was parsed.
  bool has_value() const { return impl_.has_value(); }
  /// The result of the parse; there must be one.
  ParseResult value() const {
    assert(has_value() && "no parse result");
    return *impl_;
  }
  /// The result of the parse; there must be one.
  ParseResult operator*() const { return value(); }

private:
  std::optional<ParseResult> impl_;
};

} // namespace brenvo

#endif // BRENVO_LOGICALRESULT_H
