/*
 * Checks Variant conversions against a table of inputs, target types and expected results, and
 * checks what accessors give for a value of another type. One loop runs the whole table through
 * ChangeType, so a new rule needs only a new row. PrintTo stands in the namespace of Variant,
 * outside the unnamed one, because GoogleTest finds it through the argument's type.
 */
#include "automation/variant.h"

#include <gtest/gtest.h>

namespace ktw::automation {

// Lets failures show the value.
void PrintTo(const Variant& v, std::ostream* os) {
  *os << VarTypeName(v.type()) << ":";
  // The type name is already printed, so I2(3) shows as "I2:3" and can be told from "I4:3".
  switch (v.type()) {
    case VarType::Bstr:
      *os << '"' << v.bstr() << '"';
      break;
    case VarType::I2:
      *os << v.i2();
      break;
    case VarType::I4:
      *os << v.i4();
      break;
    case VarType::Bool:
      *os << v.boolean();
      break;
    case VarType::R8:
    case VarType::Date:
      *os << v.r8();
      break;
    case VarType::Error:
      *os << v.scode();
      break;
    // Only the type name and the colon appear.
    case VarType::Empty:
      break;
  }
}

namespace {

// One row of the table. On an error code the out field is not looked at, so those rows leave it
// empty.
struct ChangeCase {
  Variant in;
  VarType to;
  HRESULT hr;
  Variant out;  // when hr is S_OK
};

TEST(ChangeType, FollowsThePlatformRules) {
  // Limits are tested from both sides: "-32768" and "+32767" fit I2, "32768" does not. "40000"
  // appears twice because it overflows I2 but fits I4, and the text of twenty nines is too long
  // even for 64 bits.
  const ChangeCase cases[] = {
      // Text to integers: the way the scheduler hands over its settings.
      {Variant::Bstr("13"), VarType::I2, S_OK, Variant::I2(13)},
      {Variant::Bstr(" 5 "), VarType::I2, S_OK, Variant::I2(5)},
      {Variant::Bstr("\t-7"), VarType::I2, S_OK, Variant::I2(-7)},
      {Variant::Bstr("+32767"), VarType::I2, S_OK, Variant::I2(32767)},
      {Variant::Bstr("-32768"), VarType::I2, S_OK, Variant::I2(-32768)},
      {Variant::Bstr("32768"), VarType::I2, DISP_E_OVERFLOW, {}},
      {Variant::Bstr("40000"), VarType::I2, DISP_E_OVERFLOW, {}},
      {Variant::Bstr("99999999999999999999"), VarType::I4, DISP_E_OVERFLOW, {}},
      {Variant::Bstr("40000"), VarType::I4, S_OK, Variant::I4(40000)},
      {Variant::Bstr("abc"), VarType::I2, DISP_E_TYPEMISMATCH, {}},
      {Variant::Bstr(""), VarType::I2, DISP_E_TYPEMISMATCH, {}},
      {Variant::Bstr("-"), VarType::I4, DISP_E_TYPEMISMATCH, {}},
      {Variant::Bstr("1 2"), VarType::I4, DISP_E_TYPEMISMATCH, {}},
      {Variant::Bstr("12x"), VarType::I4, DISP_E_TYPEMISMATCH, {}},
      // Integers between themselves.
      {Variant::I4(2), VarType::I2, S_OK, Variant::I2(2)},
      {Variant::I4(70000), VarType::I2, DISP_E_OVERFLOW, {}},
      {Variant::I2(-3), VarType::I4, S_OK, Variant::I4(-3)},
      // Reals round half to even.
      {Variant::R8(2.5), VarType::I2, S_OK, Variant::I2(2)},
      {Variant::R8(3.5), VarType::I4, S_OK, Variant::I4(4)},
      {Variant::R8(1e10), VarType::I4, DISP_E_OVERFLOW, {}},
      {Variant::Bstr(" 1.5 "), VarType::R8, S_OK, Variant::R8(1.5)},
      {Variant::Bstr("nan"), VarType::R8, DISP_E_TYPEMISMATCH, {}},
      // BOOL and numbers.
      {Variant::Bool(true), VarType::I2, S_OK, Variant::I2(-1)},
      {Variant::Bool(false), VarType::I4, S_OK, Variant::I4(0)},
      {Variant::I2(2), VarType::Bool, S_OK, Variant::Bool(true)},
      {Variant::I4(0), VarType::Bool, S_OK, Variant::Bool(false)},
      {Variant::Bstr("true"), VarType::Bool, S_OK, Variant::Bool(true)},
      {Variant::Bstr(" FALSE "), VarType::Bool, S_OK, Variant::Bool(false)},
      {Variant::Bstr("0"), VarType::Bool, S_OK, Variant::Bool(false)},
      {Variant::Bstr("-1"), VarType::Bool, S_OK, Variant::Bool(true)},
      {Variant::Bstr("yes"), VarType::Bool, DISP_E_TYPEMISMATCH, {}},
      // Numbers to text in decimal.
      {Variant::I2(-12), VarType::Bstr, S_OK, Variant::Bstr("-12")},
      {Variant::I4(99999), VarType::Bstr, S_OK, Variant::Bstr("99999")},
      {Variant::R8(0.25), VarType::Bstr, S_OK, Variant::Bstr("0.25")},
      {Variant::Bool(true), VarType::Bstr, S_OK, Variant::Bstr("True")},
      // Empty gives the type's zero.
      {Variant(), VarType::I2, S_OK, Variant::I2(0)},
      {Variant(), VarType::Bstr, S_OK, Variant::Bstr("")},
      {Variant(), VarType::Bool, S_OK, Variant::Bool(false)},
      // ERROR converts to nothing else, and nothing else to it.
      {Variant::Error(DISP_E_OVERFLOW), VarType::I4, DISP_E_TYPEMISMATCH, {}},
      {Variant::I4(1), VarType::Error, DISP_E_TYPEMISMATCH, {}},
      {Variant(), VarType::Error, DISP_E_TYPEMISMATCH, {}},
  };
  for (const ChangeCase& c : cases) {
    // Names the input and the target in a failure, since all rows share the same lines of code.
    SCOPED_TRACE(::testing::PrintToString(c.in) + " -> " + std::string(VarTypeName(c.to)));
    // A marker that a failed conversion must leave in place. It is a fresh value for each row, so
    // no result carries over to the next.
    Variant out = Variant::Bstr("untouched");
    EXPECT_EQ(ChangeType(c.in, c.to, &out), c.hr);
    // Equality compares the type as well as the value, so a right number in the wrong type fails
    // too.
    if (c.hr == S_OK)
      EXPECT_EQ(out, c.out) << ::testing::PrintToString(out);
    else
      EXPECT_EQ(out, Variant::Bstr("untouched"));
  }
}

TEST(Variant, AccessorsOfAnotherTypeGiveZero) {
  Variant v = Variant::Bstr("12");
  // Accessors do not convert: the text "12" gives 0 here, and only ChangeType would make it 12.
  EXPECT_EQ(v.i2(), 0);
  EXPECT_FALSE(v.boolean());
  EXPECT_EQ(Variant::I2(3).bstr(), "");
  // The same number in two types is unequal, which the table above relies on.
  EXPECT_NE(Variant::I2(3), Variant::I4(3));
}

}  // namespace
}  // namespace ktw::automation
