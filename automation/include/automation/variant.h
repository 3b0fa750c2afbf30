// The automation value: empty, I2, I4, BOOL, BSTR (8-bit text, never converted), R8, DATE or
// ERROR, with the platform's change-type rules (ChangeType).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "automation/result.h"

namespace ktw::automation {

enum class VarType : uint16_t {
  Empty = 0,
  I2 = 2,
  I4 = 3,
  R8 = 5,
  Date = 7,
  Bstr = 8,
  Error = 10,
  Bool = 11,
};
std::string_view VarTypeName(VarType t);

class Variant {
 public:
  Variant() = default;
  static Variant I2(int16_t v) { return Variant(VarType::I2, Store{int32_t{v}}); }
  static Variant I4(int32_t v) { return Variant(VarType::I4, Store{v}); }
  static Variant Bool(bool v) { return Variant(VarType::Bool, Store{int32_t{v ? 1 : 0}}); }
  static Variant R8(double v) { return Variant(VarType::R8, Store{v}); }
  // Days since 30 December 1899, the fraction the time of day.
  static Variant Date(double v) { return Variant(VarType::Date, Store{v}); }
  static Variant Bstr(std::string_view v) { return Variant(VarType::Bstr, Store{std::string(v)}); }
  static Variant Error(HRESULT scode) { return Variant(VarType::Error, Store{int32_t{scode}}); }

  VarType type() const { return type_; }
  bool empty() const { return type_ == VarType::Empty; }
  // The value of the matching type; a different type gives 0, false or "".
  int16_t i2() const { return type_ == VarType::I2 ? static_cast<int16_t>(Int()) : 0; }
  int32_t i4() const { return type_ == VarType::I4 ? Int() : 0; }
  bool boolean() const { return type_ == VarType::Bool && Int() != 0; }
  double r8() const { return type_ == VarType::R8 || type_ == VarType::Date ? Real() : 0.0; }
  const std::string& bstr() const;
  HRESULT scode() const { return type_ == VarType::Error ? Int() : 0; }

  bool operator==(const Variant&) const = default;

 private:
  using Store = std::variant<std::monostate, int32_t, double, std::string>;
  Variant(VarType t, Store s) : type_(t), store_(std::move(s)) {}
  int32_t Int() const { return std::get<int32_t>(store_); }
  double Real() const { return std::get<double>(store_); }
  VarType type_ = VarType::Empty;
  Store store_;
};

// The platform's change-type. S_OK and *out set, or DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW
// with *out untouched. The rules:
//   empty      -> 0, FALSE or "" (an ERROR cannot be made from it);
//   text       -> I2, I4: decimal digits with an optional sign, blanks around them allowed
//                 (" 5 " -> 5); out of range is an overflow, anything else a mismatch;
//              -> R8, DATE: a decimal number ("1.5", "-2e3") with blanks around it;
//              -> BOOL: "True" / "False" in any case, or a number (non-zero is TRUE);
//   BOOL       -> numbers: TRUE is -1; -> text "True" / "False";
//   numbers    -> BOOL: non-zero is TRUE; -> text in decimal; R8 -> integers rounds half to
//                 even, and a value out of range is an overflow;
//   ERROR      -> only ERROR.
HRESULT ChangeType(const Variant& in, VarType to, Variant* out);

}  // namespace ktw::automation
