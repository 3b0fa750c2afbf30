// The one error convention inside the runtime: a fallible call returns Result<T> (a value, or a
// Failure with its error letter and text), or a [[nodiscard]] bool when there is nothing to
// return. Only runtime/api turns a failure into 0 and the letter recorded on the handle.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace ktw::rt {

// The error letters a handle records. The runtime program's own status letters pass through
// execRuntime as they come (any byte), so the enum takes every char value.
enum class ErrorLetter : char {
  kNone = 0,           // nothing recorded
  kCancelled = 'C',    // cancelled by the user
  kFailed = 'D',       // memory, file, printer, database, abnormal end of the runtime program
  kEndOfList = 'I',    // end of an enumeration
  kControlFile = 'J',  // control-file errors
  kLibrary = 'L',      // report library and report errors
  kNoError = 'N',      // the runtime program's "no error"
  kArgument = 'S',     // argument and handle errors
  kNoValue = 'V',      // no value for a key
  kCannotStart = 'X',  // the runtime program cannot be started
};

constexpr char LetterChar(ErrorLetter letter) { return static_cast<char>(letter); }
constexpr ErrorLetter LetterOf(char c) { return static_cast<ErrorLetter>(c); }

// Files a letter and message where the caller keeps its errors (a handle's record).
using ErrorRecorder = std::function<void(ErrorLetter, const std::string&)>;

struct Failure {
  ErrorLetter letter = ErrorLetter::kFailed;
  std::string text;
  // The data-source layer files its database errors as they happen, through the document's
  // error hook, on the handle that owns the document. A failure it ended in was filed there
  // (or, as the layer has always done for some, nowhere): recording it again would overwrite.
  bool filed = false;

  static Failure AlreadyFiled() { return Failure{ErrorLetter::kNone, {}, true}; }
};

// A value or the failure that stands in its place.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Failure failure) : v_(std::move(failure)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const Failure& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Failure> v_;
};

// Success with nothing to return, or the failure.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)) {}

  bool ok() const { return !failure_; }
  explicit operator bool() const { return ok(); }
  const Failure& failure() const { return *failure_; }

 private:
  std::optional<Failure> failure_;
};

inline Result<void> Success() { return {}; }

}  // namespace ktw::rt
