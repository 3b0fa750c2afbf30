/*
 * Turns numbered string-table texts into failures and keeps the last error for a caller to fetch.
 * Fail builds the letter and text, SetError stores them, and GetError copies them out until
 * ResetError clears the letter.
 */
#include "runtime/core/error_info.h"

#include "platform/text.h"
#include "runtime/core/strings.h"

using namespace ktw::rt;

void CErrorInfo::SetError(ktw::rt::ErrorLetter letter, std::string_view message) {
  message_.emplace(message);
  letter_ = LetterChar(letter);
}

Failure ktw::rt::Fail(ErrorLetter letter, uint32_t id,
                      std::initializer_list<std::string_view> args) {
  std::string text = LoadRuntimeString(id);
  // A text with a percent sign is formatted even without arguments, so "%%" comes out as "%" and
  // an unfilled "%s" as nothing.
  if (args.size() > 0 || text.find('%') != std::string::npos) text = FormatText(text, args);
  return Failure{letter, std::move(text)};
}

void CErrorInfo::SetError(ktw::rt::ErrorLetter letter, uint32_t id,
                          std::initializer_list<std::string_view> args) {
  Record(Fail(letter, id, args));
}

int CErrorInfo::GetError(char* buf, int32_t size, uint32_t* letter) const {
  if (!message_ || letter_ == 0) return 0;
  if (buf && size > 0) ktw::platform::CopyToBufferPadded(*message_, buf, static_cast<size_t>(size));
  if (letter) *letter = static_cast<uint32_t>(static_cast<unsigned char>(letter_));
  return 1;
}

int CErrorInfo::ResetError() {
  // A zero letter is enough to make GetError return 0; the old text stays in place until the next
  // SetError.
  letter_ = 0;
  return 1;
}

const char* CErrorInfo::LoadErrorString(uint32_t id, int slot) {
  if (slot < 0 || slot > 2) return "";
  auto& s = slots_[static_cast<size_t>(slot)];
  s = LoadRuntimeString(id);
  return s.c_str();
}
