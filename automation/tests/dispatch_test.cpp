/*
 * Tests the table-driven dispatcher together with GUID text, archive text prefixes and registry
 * entries. The dispatch tests share one member table and a Recorder as the method body, so they
 * can see the arguments after conversion and tell whether the body ran. The other tests work on
 * values made in place: text is written and read back, and keys are registered, checked and
 * removed in a registry object built from a bare header.
 */
#include "automation/dispatch.h"

#include <gtest/gtest.h>

#include <new>

#include "automation/archive.h"
#include "automation/guid.h"
#include "automation/registration.h"

namespace ktw::automation {
namespace {

constexpr ParamDesc kIndex[] = {{"index", VarType::I2}};
// Two different types, so that a conversion applied to the wrong position shows up.
constexpr ParamDesc kTwo[] = {{"a", VarType::I2}, {"b", VarType::Bstr}};
// Has a plain property, an indexed property and methods. The identifiers matter: Recorder throws
// for 4 and 5.
constexpr MemberDesc kMembers[] = {
    {1, "Count", MemberKind::Property, VarType::I2, {}, false},
    {2, "Item", MemberKind::IndexedProperty, VarType::Bstr, kIndex, false},
    {3, "Join", MemberKind::Method, VarType::Bstr, kTwo, true},
    {4, "Fail", MemberKind::Method, VarType::Empty, {}, false},
    {5, "Starve", MemberKind::Method, VarType::Empty, {}, false},
};

// A body that records what it was given, so the test sees the converted arguments.
struct Recorder {
  std::vector<Variant> args;
  InvokeKind kind{};
  void operator()(const MemberDesc& m, InvokeKind k, std::span<const Variant> a, Variant& out) {
    kind = k;
    // Copied, because the span only views arguments owned by the caller or the dispatcher.
    args.assign(a.begin(), a.end());
    // Thrown after recording, one as the dispatcher's own error type and one as a standard
    // exception, to test both ways out of a body.
    if (m.dispid == 4) throw DispatchError{CTL_E_INVALIDPROPERTYVALUE, "bad value"};
    if (m.dispid == 5) throw std::bad_alloc();
    // An I2 even for Join, which is declared with Bstr; the conversion test expects it back
    // unchanged.
    out = Variant::I2(7);
  }
};

TEST(TableDispatch, NamesAreFoundWithoutRegardToCase) {
  TableDispatch t(kMembers);
  DISPID id = 0;
  EXPECT_EQ(t.IdOfName("count", &id), S_OK);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(t.IdOfName("JOIN", &id), S_OK);
  EXPECT_EQ(id, 3);
  // A longer name must not match on its first letters. The identifier, still 3 from the lookup
  // before, must be reset to DISPID_UNKNOWN.
  EXPECT_EQ(t.IdOfName("Counts", &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST(TableDispatch, ArgumentsAreConvertedToTheDeclaredTypes) {
  TableDispatch t(kMembers);
  Recorder rec;
  Variant result;
  // Text with blanks around it for a property declared I2: it is trimmed and arrives as the number
  // 12.
  const Variant put[] = {Variant::Bstr(" 12 ")};
  ASSERT_EQ(t.Invoke(1, InvokeKind::PropertyPut, put, &result, nullptr, rec), S_OK);
  ASSERT_EQ(rec.args.size(), 1u);
  EXPECT_EQ(rec.args[0], Variant::I2(12));

  // For an indexed put the index comes first and the new value last: I4(3) is narrowed to the
  // index type I2, and I4(5) becomes the text "5" because Item is a Bstr.
  const Variant indexed[] = {Variant::I4(3), Variant::I4(5)};
  ASSERT_EQ(t.Invoke(2, InvokeKind::PropertyPut, indexed, &result, nullptr, rec), S_OK);
  EXPECT_EQ(rec.args, (std::vector<Variant>{Variant::I2(3), Variant::Bstr("5")}));

  // True turns into -1 as an I2, and the number 9 into the text "9".
  const Variant call[] = {Variant::Bool(true), Variant::I2(9)};
  ASSERT_EQ(t.Invoke(3, InvokeKind::Method, call, &result, nullptr, rec), S_OK);
  EXPECT_EQ(rec.args, (std::vector<Variant>{Variant::I2(-1), Variant::Bstr("9")}));
  EXPECT_EQ(result, Variant::I2(7));
}

TEST(TableDispatch, CallsThatDoNotFitTheMemberAreRefused) {
  TableDispatch t(kMembers);
  Recorder rec;
  Variant result;
  const Variant one[] = {Variant::I2(1)};
  const Variant abc[] = {Variant::Bstr("abc")};
  // A well-formed number above 32767, so it must fail as an overflow, where "abc" fails as a
  // mismatch.
  const Variant big[] = {Variant::Bstr("40000")};
  // The rows go from an unknown identifier, through a kind the member does not support and a wrong
  // argument count, to arguments that cannot be converted.
  struct Case {
    DISPID id;
    InvokeKind kind;
    std::span<const Variant> args;
    HRESULT hr;
  } cases[] = {
      {99, InvokeKind::PropertyGet, {}, DISP_E_MEMBERNOTFOUND},
      {1, InvokeKind::Method, {}, DISP_E_MEMBERNOTFOUND},
      {3, InvokeKind::PropertyGet, {}, DISP_E_MEMBERNOTFOUND},
      {1, InvokeKind::PropertyGet, one, DISP_E_BADPARAMCOUNT},
      {1, InvokeKind::PropertyPut, {}, DISP_E_BADPARAMCOUNT},
      {2, InvokeKind::PropertyGet, {}, DISP_E_BADPARAMCOUNT},
      {1, InvokeKind::PropertyPut, abc, DISP_E_TYPEMISMATCH},
      {1, InvokeKind::PropertyPut, big, DISP_E_OVERFLOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Put back for each row; if the body ran, it would replace this marker with the arguments it
    // was given.
    rec.args = {Variant::Bstr("not called")};
    EXPECT_EQ(t.Invoke(c.id, c.kind, c.args, &result, nullptr, rec), c.hr);
    EXPECT_EQ(rec.args, std::vector<Variant>{Variant::Bstr("not called")});
  }
}

TEST(TableDispatch, ErrorsOfTheBodyBecomeExceptionInformation) {
  TableDispatch t(kMembers);
  Recorder rec;
  ExcepInfo ex;
  // A body that throws must leave the caller's result alone, so this text has to survive the call.
  Variant result = Variant::Bstr("kept");
  EXPECT_EQ(t.Invoke(4, InvokeKind::Method, {}, &result, &ex, rec), DISP_E_EXCEPTION);
  EXPECT_EQ(ex.scode, CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(ex.description, "bad value");
  EXPECT_EQ(result, Variant::Bstr("kept"));
  // Uses the same ex again, so the out-of-memory code must replace the one left by the call
  // before.
  EXPECT_EQ(t.Invoke(5, InvokeKind::Method, {}, &result, &ex, rec), DISP_E_EXCEPTION);
  EXPECT_EQ(ex.scode, E_OUTOFMEMORY);
}

TEST(Guid, ParsesAndPrintsTheRegistryForm) {
  // The first group has lower-case digits, which must parse and print back in upper case. Being
  // constexpr, the literal is parsed at compile time.
  constexpr Guid g = "{96dfa105-9D01-11CF-BD27-10005AE6AFFA}"_guid;
  EXPECT_EQ(g.data1, 0x96DFA105u);
  EXPECT_EQ(g.data4[7], 0xFA);
  EXPECT_EQ(g.ToString(), "{96DFA105-9D01-11CF-BD27-10005AE6AFFA}");
  // In turn: no braces, one digit short, a missing dash with an X added to keep the length right,
  // and a G among the hex digits.
  for (std::string_view bad :
       {"96DFA105-9D01-11CF-BD27-10005AE6AFFA", "{96DFA105-9D01-11CF-BD27-10005AE6AFF}",
        "{96DFA105-9D01-11CF-BD2710005AE6AFFAX}", "{96DFA10G-9D01-11CF-BD27-10005AE6AFFA}"})
    EXPECT_FALSE(Guid::Parse(bad)) << bad;
}

TEST(ArchiveText, LengthPrefixesChangeAtTheirLimits) {
  // Lengths up to 254 take one byte, up to 65533 an FF and two bytes, and beyond that three FFs
  // and four bytes, low byte first. 70000 is 0x11170, hence 70 11 01 00. 65534 cannot use the
  // two-byte form: it would read FF FE FF, the wide-character marker.
  struct Case {
    size_t length;
    std::vector<uint8_t> prefix;
  } cases[] = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {65533, {0xFF, 0xFD, 0xFF}},
      {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text(c.length, 'x');
    platform::ByteWriter w;
    WriteArchiveText(w, text);
    const auto& bytes = w.bytes();
    // Must hold before the comparison below, which reads as many bytes as the prefix has.
    ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
    EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin()));
    platform::ByteReader r(bytes);
    std::string back;
    ASSERT_TRUE(ReadArchiveText(r, back));
    EXPECT_EQ(back, text);
    // Nothing may be left over, or the next item in an archive would be read from the wrong place.
    EXPECT_EQ(r.remaining(), 0u);
  }
}

TEST(ArchiveText, DamagedPrefixesAreRefused) {
  const std::vector<uint8_t> cases[] = {
      {},                                          // nothing at all
      {0x03, 'a', 'b'},                            // shorter than its length
      {0xFF, 0x10},                                // a 16-bit length cut in half
      {0xFF, 0xFE, 0xFF, 'a'},                     // a wide-character marker
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // four gigabytes promised, none there
  };
  for (const auto& bytes : cases) {
    platform::ByteReader r(bytes);
    std::string text;
    // The byte count in the message tells which row failed.
    EXPECT_FALSE(ReadArchiveText(r, text)) << bytes.size();
  }
}

TEST(Registration, ControlClassKeysAndTheirRemoval) {
  platform::Registry reg = platform::Registry::Parse("REGEDIT4\r\n", "/nonexistent/reg");
  constexpr Guid clsid = "{11111111-2222-3333-4444-555555555555}"_guid;
  constexpr Guid libid = "{11111111-2222-3333-4444-555555555556}"_guid;
  ControlClassInfo info{
      clsid, "Test.Control.1", "Test Control", "/opt/x/libtest.so", 1, true, 0x20591, libid, 1, 0};
  ASSERT_TRUE(RegisterControlClass(reg, info));
  const std::string key = ClassKey(clsid);
  EXPECT_EQ(reg.GetString(key, ""), "Test Control");
  EXPECT_EQ(reg.GetString(key + "\\InprocServer32", ""), "/opt/x/libtest.so");
  EXPECT_EQ(reg.GetString(key + "\\ProgID", ""), "Test.Control.1");
  EXPECT_TRUE(reg.KeyExists(key + "\\Control"));
  EXPECT_TRUE(reg.KeyExists(key + "\\Insertable"));
  // 0x20591 in decimal.
  EXPECT_EQ(reg.GetString(key + "\\MiscStatus\\1", ""), "132497");
  EXPECT_EQ(reg.GetString(key + "\\ToolboxBitmap32", ""), "/opt/x/libtest.so, 1");
  EXPECT_EQ(reg.GetString(key + "\\TypeLib", ""), libid.ToString());
  EXPECT_EQ(reg.GetString(key + "\\Version", ""), "1.0");
  // No threading model is written, so asking for one must find nothing.
  EXPECT_FALSE(reg.GetString(key + "\\InprocServer32", "ThreadingModel"));
  EXPECT_EQ(reg.GetString("HKEY_CLASSES_ROOT\\Test.Control.1\\CLSID", ""), clsid.ToString());

  // The language 0x409 shows up in the path below as the hex text "409".
  ASSERT_TRUE(RegisterTypeLib(reg, {libid, 1, 0, 0x409, "Test Library", "/opt/x/libtest.so"}));
  EXPECT_EQ(reg.GetString(TypeLibKey(libid) + "\\1.0", ""), "Test Library");
  EXPECT_EQ(reg.GetString(TypeLibKey(libid) + "\\1.0\\409\\linux", ""), "/opt/x/libtest.so");

  UnregisterClass(reg, clsid, "Test.Control.1");
  // Version 0.0 asks for the whole library key, not just for the 1.0 registered above.
  UnregisterTypeLib(reg, libid, 0, 0);
  EXPECT_FALSE(reg.KeyExists(key));
  EXPECT_FALSE(reg.KeyExists("HKEY_CLASSES_ROOT\\Test.Control.1"));
  EXPECT_FALSE(reg.KeyExists(TypeLibKey(libid)));
}

}  // namespace
}  // namespace ktw::automation
