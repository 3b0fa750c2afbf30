/*
 * Converts a Variant from one automation type to another and reports failure as an HRESULT.
 * ChangeType picks the path by target type: integers go through ToInteger, reals and text to BOOL
 * through ParseReal, and the remaining numeric sources through NumberOf. Text that is no number
 * gives a type mismatch, while a number outside the integer target's range gives an overflow. The
 * result is stored only on success, so a failed conversion leaves the caller's output as it was.
 */
#include "automation/variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "platform/paths.h"
#include "platform/text.h"

namespace ktw::automation {
namespace {

constexpr std::string_view kTrueText = "True";
constexpr std::string_view kFalseText = "False";
constexpr int32_t kVariantTrue = -1;  // TRUE as a number

// Keeps "not a number" apart from "number too large", since ToInteger maps them to different error
// codes.
enum class Parsed { Ok, Mismatch, Overflow };

// Decimal digits with an optional sign; the value is kept in 64 bits so that every text of
// more digits than fit is an overflow rather than a wrap.
Parsed ParseInteger(std::string_view text, int64_t lo, int64_t hi, int64_t* out) {
  std::string_view t = platform::Trim(text, platform::kSpacesAndTabs);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  // Catches blank text as well as a lone sign such as "-".
  if (t.empty()) return Parsed::Mismatch;
  int64_t v = 0;
  bool overflow = false;
  for (char c : t) {
    // Checked even after an overflow, so a long run of digits that ends in a letter is still a
    // mismatch.
    if (c < '0' || c > '9') return Parsed::Mismatch;
    // Once overflow is set v stops growing, which keeps the 64-bit arithmetic itself from
    // overflowing on twenty digits or more.
    if (!overflow) {
      v = v * 10 + (c - '0');
      // hi - lo is 65535 for I2 and 4294967295 for I4, more than the magnitude of either limit, so
      // no valid value is cut off here. "40000" for I2 passes this test and is caught by the exact
      // range check below.
      if (v > hi - lo) overflow = true;  // beyond any 32-bit range already
    }
  }
  if (overflow) return Parsed::Overflow;
  // The sign is applied before the range check, so "-32768" fits I2 although "32768" does not.
  if (negative) v = -v;
  if (v < lo || v > hi) return Parsed::Overflow;
  *out = v;
  return Parsed::Ok;
}

std::optional<double> ParseReal(std::string_view text) {
  // A copy is needed because strtod wants terminated text and a string_view does not promise that.
  std::string t(platform::Trim(text, platform::kSpacesAndTabs));
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
      return std::nullopt;  // no hex, "inf" or "nan" forms
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(t.c_str(), &end);
  // The end check refuses text strtod reads only in part, such as "1e" or "1.5-2". Values too
  // large for a double, such as "1e999", come back infinite and are refused too.
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string RealText(double v) {
  char buf[32];
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as "0.3".
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// The number an I2, I4, BOOL, R8 or DATE stands for.
double NumberOf(const Variant& in) {
  switch (in.type()) {
    case VarType::I2:
      return in.i2();
    case VarType::I4:
      return in.i4();
    case VarType::Bool:
      return in.boolean() ? kVariantTrue : 0;
    case VarType::R8:
    case VarType::Date:
      return in.r8();
    default:
      // ChangeType sends Empty here when the target is BOOL, so it becomes False.
      return 0;
  }
}

bool IsNumber(VarType t) {
  return t == VarType::I2 || t == VarType::I4 || t == VarType::Bool || t == VarType::R8 ||
         t == VarType::Date;
}

HRESULT ToInteger(const Variant& in, int64_t lo, int64_t hi, int64_t* out) {
  if (in.type() == VarType::Empty) {
    *out = 0;
    return S_OK;
  }
  if (in.type() == VarType::Bstr) {
    switch (ParseInteger(in.bstr(), lo, hi, out)) {
      case Parsed::Ok:
        return S_OK;
      case Parsed::Overflow:
        return DISP_E_OVERFLOW;
      case Parsed::Mismatch:
        return DISP_E_TYPEMISMATCH;
    }
  }
  if (!IsNumber(in.type())) return DISP_E_TYPEMISMATCH;
  // 2.5 becomes 2 and 3.5 becomes 4.
  double v = std::nearbyint(NumberOf(in));  // the default rounding: half to even
  // The range is tested after rounding: for I2, 32767.4 fits as 32767, but 32767.5 rounds to 32768
  // and overflows.
  if (v < static_cast<double>(lo) || v > static_cast<double>(hi)) return DISP_E_OVERFLOW;
  *out = static_cast<int64_t>(v);
  return S_OK;
}

}  // namespace

std::string_view VarTypeName(VarType t) {
  switch (t) {
    case VarType::Empty:
      return "EMPTY";
    case VarType::I2:
      return "I2";
    case VarType::I4:
      return "I4";
    case VarType::R8:
      return "R8";
    case VarType::Date:
      return "DATE";
    case VarType::Bstr:
      return "BSTR";
    case VarType::Error:
      return "ERROR";
    case VarType::Bool:
      return "BOOL";
  }
  return "?";
}

const std::string& Variant::bstr() const {
  // The function returns a reference, so the empty answer must outlive the call.
  static const std::string kEmpty;
  return type_ == VarType::Bstr ? std::get<std::string>(store_) : kEmpty;
}

HRESULT ChangeType(const Variant& in, VarType to, Variant* out) {
  // Comes before the Error test, so an Error can still be copied to an Error.
  if (in.type() == to) {
    *out = in;
    return S_OK;
  }
  if (in.type() == VarType::Error || to == VarType::Error) return DISP_E_TYPEMISMATCH;
  switch (to) {
    case VarType::Empty:
      *out = Variant();
      return S_OK;
    case VarType::I2:
    case VarType::I4: {
      const bool i2 = to == VarType::I2;
      int64_t v = 0;
      // The target's own limits are passed down, so the narrowing casts below cannot lose digits.
      HRESULT hr = i2 ? ToInteger(in, std::numeric_limits<int16_t>::min(),
                                  std::numeric_limits<int16_t>::max(), &v)
                      : ToInteger(in, std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max(), &v);
      if (Failed(hr)) return hr;
      *out = i2 ? Variant::I2(static_cast<int16_t>(v)) : Variant::I4(static_cast<int32_t>(v));
      return S_OK;
    }
    case VarType::R8:
    case VarType::Date: {
      double v = 0;
      if (in.type() == VarType::Bstr) {
        auto r = ParseReal(in.bstr());
        if (!r) return DISP_E_TYPEMISMATCH;
        v = *r;
      } else if (in.type() != VarType::Empty) {
        v = NumberOf(in);
      }
      *out = to == VarType::R8 ? Variant::R8(v) : Variant::Date(v);
      return S_OK;
    }
    case VarType::Bool: {
      if (in.type() == VarType::Bstr) {
        // The words are tried first, in any case, then the text is read as a number: "-1" is True,
        // "0" is False and "yes" is a mismatch.
        std::string_view t = platform::Trim(in.bstr(), platform::kSpacesAndTabs);
        if (platform::EqualsNoCase(t, kTrueText)) {
          *out = Variant::Bool(true);
          return S_OK;
        }
        if (platform::EqualsNoCase(t, kFalseText)) {
          *out = Variant::Bool(false);
          return S_OK;
        }
        auto r = ParseReal(t);
        if (!r) return DISP_E_TYPEMISMATCH;
        *out = Variant::Bool(*r != 0);
        return S_OK;
      }
      *out = Variant::Bool(NumberOf(in) != 0);
      return S_OK;
    }
    case VarType::Bstr: {
      switch (in.type()) {
        case VarType::Empty:
          *out = Variant::Bstr("");
          return S_OK;
        case VarType::Bool:
          *out = Variant::Bstr(in.boolean() ? kTrueText : kFalseText);
          return S_OK;
        case VarType::I2:
          *out = Variant::Bstr(std::to_string(in.i2()));
          return S_OK;
        case VarType::I4:
          *out = Variant::Bstr(std::to_string(in.i4()));
          return S_OK;
        // A DATE is written as its plain number, not as a calendar date.
        case VarType::R8:
        case VarType::Date:
          *out = Variant::Bstr(RealText(in.r8()));
          return S_OK;
        default:
          return DISP_E_TYPEMISMATCH;
      }
    }
    // Already refused before the switch; the label keeps the list of types complete.
    case VarType::Error:
      break;
  }
  return DISP_E_TYPEMISMATCH;
}

}  // namespace ktw::automation
