// CErrorInfo: the error letter and message that every report and table handle carries, and
// the handle's three scratch string slots.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/core/failure.h"

class CKvDoc;

namespace ktw::rt {

// A failure with string-table entry id, formatted with args when it has placeholders.
ktw::rt::Failure Fail(ktw::rt::ErrorLetter letter, uint32_t id,
                      std::initializer_list<std::string_view> args = {});

class CErrorInfo {
 public:
  // Records letter and an owned copy of message (a later failure overwrites an earlier one).
  void SetError(ktw::rt::ErrorLetter letter, std::string_view message);
  // Records letter with string-table entry id, formatted with args when it has placeholders.
  void SetError(ktw::rt::ErrorLetter letter, uint32_t id,
                std::initializer_list<std::string_view> args = {});
  // Records a failure that a Result carried up (one filed already stays as it was filed).
  void Record(const ktw::rt::Failure& failure) {
    if (!failure.filed) SetError(failure.letter, failure.text);
  }

  // 0 when nothing is recorded (no message, or the letter cleared); otherwise copies the
  // message over size bytes (strncpy semantics, last byte NUL) when buf is non-null and size
  // positive, stores the letter through letter when non-null, and returns 1.
  int GetError(char* buf, int32_t size, uint32_t* letter) const;
  // Clears the letter only; the message stays but is no longer reported. Returns 1.
  int ResetError();

  // Loads string id into slot 0, 1 or 2 (255 characters at most) and returns the slot's text;
  // another slot loads nothing and gives "".
  const char* LoadErrorString(uint32_t id, int slot);

  ktw::rt::ErrorLetter letter() const { return ktw::rt::LetterOf(letter_); }
  // The recorded message, or null when nothing was ever recorded.
  const std::string* message() const { return message_ ? &*message_ : nullptr; }

  // The handle's report document, null until its document set exists.
  CKvDoc* document = nullptr;

 private:
  std::optional<std::string> message_;
  char letter_ = 0;
  std::array<std::string, 3> slots_;
};

}  // namespace ktw::rt
