// The persisted stream byte for byte, the property bag, and the two resets.
#include <gtest/gtest.h>

#include <map>

#include "automation/archive.h"
#include "control/object/dispatch_table.h"
#include "control/object/identifiers.h"
#include "fake_host.h"
#include "platform/bytes.h"

namespace ktw::control {
namespace {

namespace ac = automation;
using ac::Variant;
using testing::ControlFixture;

std::vector<uint8_t> Saved(CKvocxCtrl& ctl) {
  std::vector<uint8_t> bytes;
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
  // returns one. A failed save is reported, and the caller gets whatever bytes were written.
  EXPECT_EQ(ctl.Save(&bytes, true), ac::S_OK);
  return bytes;
}

// The stream of a new control, written out field by field.
std::vector<uint8_t> NewControlStream() {
  platform::ByteWriter w;
  // The version: major 1 in the high word, minor 0 in the low word.
  w.U32(0x00010000);
  // The two extents, 847 each, which the property bag test finds again under _ExtentX.
  w.I32(847);
  w.I32(847);
  w.U32(0);
  // A BOOL takes one byte here, and so does an empty text, which is only a zero length byte.
  for (uint8_t b : {0, 0, 1, 1, 1, 1, 0}) w.U8(b);  // fields 5 to 11
  for (int i = 0; i < 5; ++i) w.I16(0);             // 12 to 16
  w.U8(0);                                          // 17 WindowTitle
  w.I16(1);                                         // 18 CopiesToPrinter
  w.I16(0);                                         // 19 Destination
  w.U8(0);                                          // 20 PrintFileName
  w.I16(0);                                         // 21 ExportDestination
  for (int i = 0; i < 3; ++i) w.U8(0);              // 22 to 24
  w.I32(1);                                         // 25 StartPage
  w.I32(99999);                                     // 26 EndPage
  for (int i = 0; i < 5; ++i) w.U8(0);              // 27 to 31
  w.I16(0);                                         // 32 Include
  w.I16(0);                                         // 33 WindowParentHandle
  for (int i = 0; i < 3; ++i) w.U8(0);              // 34 to 36
  w.I16(0);                                         // 37 LastErrorCode
  w.U8(0);                                          // 38 LastErrorString
  w.I16(0);                                         // 39 LastErrorPage
  w.U8(0);                                          // 40 SuppressTitle
  for (int i = 0; i < 16; ++i) w.U8(0);             // 41 to 56
  w.I16(0);                                         // 57 ReportPick
  w.U8(0);                                          // 58 StatusFileName
  w.U8(0);                                          // 59 UpdateControl
  w.U8(1);                                          // 60 ResetProperties
  for (int i = 0; i < 3; ++i) w.U8(0);              // 61 to 63
  return w.Take();
}

TEST(KvocxStream, ANewControlWritesThe94ByteStream) {
  ControlFixture f;
  const auto golden = NewControlStream();
  // The sum is 16 bytes for the four leading numbers, 7 for fields 5 to 11, 10 for fields 12 to 16
  // and 61 for the rest. Checking it first separates a mistake in the expected stream from one in
  // Save.
  ASSERT_EQ(golden.size(), 94u);
  EXPECT_EQ(Saved(*f.ctl), golden);
}

TEST(KvocxStream, LoadingTheNewStreamGivesTheNewControlsValues) {
  ControlFixture fresh;
  ControlFixture f;
  // Filter gets a value first, so the comparison shows that Load overwrites it. The put is also a
  // change that Load must leave marked as clean: IsDirty then answers S_FALSE.
  ASSERT_TRUE(f.Put(dispid::Filter, Variant::Bstr("x")).ok());
  ASSERT_EQ(f.ctl->Load(NewControlStream()), ac::S_OK);
  EXPECT_EQ(f.ctl->props(), fresh.ctl->props());
  EXPECT_EQ(f.ctl->IsDirty(), ac::S_FALSE);
}

// A control with a distinct value in every persisted field.
void FillEveryField(ControlFixture& f) {
  // n makes the numbers and texts differ from field to field, so two fields swapped in the stream
  // would not go unnoticed. CopiesToPrinter, the seventh filled, gets 107.
  int n = 0;
  for (const KvocxEntry& e : KvocxEntries()) {
    // Read-only members cannot be put, and the special ones, Action and ReportName, are left out
    // of the loop. ReportName and the two read-only lists are set by hand below.
    if (e.member.kind != ac::MemberKind::Property || e.put == PutKind::ReadOnly ||
        e.put == PutKind::Special)
      continue;
    ++n;
    Variant v;
    switch (e.member.type) {
      case ac::VarType::I2:
        v = Variant::I2(static_cast<int16_t>(100 + n));
        break;
      case ac::VarType::I4:
        v = Variant::I4(100000 + n);
        break;
      case ac::VarType::Bool:
        // A BOOL gets the opposite of its reset value, so a field that was never loaded shows up
        // as a difference.
        v = Variant::Bool(e.reset.number == 0);
        break;
      default:
        // The text contains "=" and ";" on purpose: Filter gets "Filter=v;13", and
        // SortFieldsString gets "SortFieldsString=v;37", which splits into two slots.
        v = Variant::Bstr(std::string(e.member.name) + "=v;" + std::to_string(n));
        break;
    }
    ASSERT_TRUE(f.Put(e.member.dispid, v).ok()) << e.member.name;
  }
  ASSERT_TRUE(f.Put(dispid::ReportName, Variant::Bstr("Report")).ok());
  auto& p = f.ctl->props();
  // These fields are written directly because dispatch offers no way to set them: the first two
  // are read-only there and WindowParentHandle has no member.
  p.SuitableGroupFields = "G1;G2";
  p.SuitableSortFields = "S1;S2";
  p.WindowParentHandle = 77;
}

TEST(KvocxStream, SaveAndLoadRoundTrip) {
  ControlFixture a;
  FillEveryField(a);
  const auto bytes = Saved(*a.ctl);
  ControlFixture b;
  ASSERT_EQ(b.ctl->Load(bytes), ac::S_OK);
  KvocxProperties want = a.ctl->props();
  want.Password.clear();  // never saved
  EXPECT_EQ(b.ctl->props(), want);
  // Saving again shows that b also writes the same bytes, with the password already absent from
  // the first stream.
  EXPECT_EQ(Saved(*b.ctl), bytes);
}

TEST(KvocxStream, ThePasswordIsReadButNeverWritten) {
  ControlFixture f;
  ASSERT_TRUE(f.Put(dispid::Password, Variant::Bstr("secret")).ok());
  auto bytes = Saved(*f.ctl);
  // The password's field is still present in the stream, as an empty text, so the length stays at
  // 94 bytes.
  EXPECT_EQ(bytes, NewControlStream());
  // A stream that holds a password (field 62 is the second text from the end).
  bytes.erase(bytes.end() - 2);
  const std::string pw = "old";
  // The erase removed the zero length byte of field 62. Both inserts go before the last byte,
  // which is field 63; as the end moves, the text lands after its length, and the tail reads 3,
  // "old", 0.
  bytes.insert(bytes.end() - 1, static_cast<uint8_t>(pw.size()));
  bytes.insert(bytes.end() - 1, pw.begin(), pw.end());
  ControlFixture g;
  ASSERT_EQ(g.ctl->Load(bytes), ac::S_OK);
  EXPECT_EQ(g.Text(dispid::Password), "old");
  EXPECT_EQ(Saved(*g.ctl), NewControlStream());
}

TEST(KvocxStream, TheListsAreParsedAfterLoading) {
  ControlFixture a;
  auto& p = a.ctl->props();
  // The texts are set directly in a, and the slots are read only in b, so the values found there
  // come from the parsing that Load does.
  p.SortFieldsString = "A;B";
  p.GroupFieldsString = "G";
  p.ReportSortFieldsString = "R1;R2;R3";
  p.ReportGroupFieldsString = "RG";
  p.RelatedTablesString = "J=T";
  p.ParametersString = "N=V";
  const auto bytes = Saved(*a.ctl);
  ControlFixture b;
  ASSERT_EQ(b.ctl->Load(bytes), ac::S_OK);
  EXPECT_EQ(b.TextAt(dispid::SortFields, 0), "A");
  EXPECT_EQ(b.TextAt(dispid::SortFields, 1), "B");
  EXPECT_EQ(b.TextAt(dispid::GroupFields, 0), "G");
  // The report's own sort and group slots have no indexed member, so they are read from the
  // properties.
  EXPECT_EQ(b.ctl->props().ReportSortFields[2], "R3");
  EXPECT_EQ(b.ctl->props().ReportGroupFields[0], "RG");
  EXPECT_EQ(b.TextAt(dispid::RelatedTables, 0), "J=T");
  EXPECT_EQ(b.TextAt(dispid::Parameters, 0), "N=V");
}

TEST(KvocxStream, LongTextsTakeTheirLengthPrefixes) {
  // The lengths lie on both sides of each change of prefix. 65534 is 0xFFFE, which after 0xFF
  // marks a wide text, so it cannot serve as a two-byte length and needs the longest form.
  for (size_t n : {254u, 255u, 65533u, 65534u, 70000u}) {
    SCOPED_TRACE(n);
    ControlFixture a;
    ASSERT_TRUE(a.Put(dispid::Where, Variant::Bstr(std::string(n, 'w'))).ok());
    const auto bytes = Saved(*a.ctl);
    const size_t prefix = n < 255 ? 1 : n < 65534 ? 3 : 7;
    // The empty Where in the 94 bytes already has a one-byte prefix, hence the minus 1. For 255
    // characters the size is 94 + 3 - 1 + 255 = 351.
    EXPECT_EQ(bytes.size(), 94 + prefix - 1 + n);
    ControlFixture b;
    ASSERT_EQ(b.ctl->Load(bytes), ac::S_OK);
    EXPECT_EQ(b.Text(dispid::Where), std::string(n, 'w'));
  }
}

TEST(KvocxStream, ATruncatedStreamLeavesTheControlAsItWas) {
  ControlFixture a;
  FillEveryField(a);
  const auto bytes = Saved(*a.ctl);
  ControlFixture b;
  ASSERT_TRUE(b.Put(dispid::Filter, Variant::Bstr("before")).ok());
  // The extent is not part of the properties, so it is fetched and compared separately.
  ac::Extent extent;
  b.ctl->GetExtent(&extent);
  const KvocxProperties before = b.ctl->props();
  // The stream is cut at each possible length, from nothing up to one byte short. The same control
  // is reused, so a single partial load would also spoil the later comparisons.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    ASSERT_EQ(b.ctl->Load(std::span(bytes.data(), cut)), ac::STG_E_READFAULT) << cut;
    ASSERT_EQ(b.ctl->props(), before) << cut;
  }
  ac::Extent after;
  b.ctl->GetExtent(&after);
  EXPECT_EQ(after, extent);
  // The put of Filter had made the control dirty, and a failed load must not clear that.
  EXPECT_EQ(b.ctl->IsDirty(), ac::S_OK);
}

TEST(KvocxStream, AnotherMajorVersionIsRefusedAMinorOneRead) {
  auto bytes = NewControlStream();
  // The version is stored low byte first, so bytes 2 and 3 hold the major number and bytes 0 and 1
  // the minor one.
  bytes[2] = 2;  // version 0x00020000
  ControlFixture f;
  EXPECT_EQ(f.ctl->Load(bytes), ac::STG_E_READFAULT);
  bytes[2] = 1;
  bytes[0] = 5;  // 1.5: the same layout
  EXPECT_EQ(f.ctl->Load(bytes), ac::S_OK);
  EXPECT_EQ(Saved(*f.ctl), NewControlStream());  // saved back as 1.0
}

TEST(KvocxStream, AWideTextIsRefused) {
  auto bytes = NewControlStream();
  // Field 17 (WindowTitle) starts after 33 bytes; make it the wide-character marker.
  ASSERT_EQ(bytes[33], 0);
  // Offset 33 is 16 bytes of leading numbers, 7 one-byte fields and 5 two-byte ones. The old
  // length byte has to go, or the marker would be followed by one byte too many.
  bytes.erase(bytes.begin() + 33);
  // 0xFF and then 0xFFFE, low byte first, mark a wide text; the last byte is its length, 0. Even
  // an empty wide text is refused.
  const uint8_t wide[] = {0xFF, 0xFE, 0xFF, 0x00};
  bytes.insert(bytes.begin() + 33, std::begin(wide), std::end(wide));
  ControlFixture f;
  EXPECT_EQ(f.ctl->Load(bytes), ac::STG_E_READFAULT);
}

// ---- property bag ----

struct MapBag final : ac::PropertyBag {
  std::map<std::string, Variant> values;
  ac::HRESULT Read(std::string_view name, Variant* v) override {
    auto it = values.find(std::string(name));
    // S_FALSE stands for an absent key, and v stays untouched.
    if (it == values.end()) return ac::S_FALSE;
    *v = it->second;
    return ac::S_OK;
  }
  ac::HRESULT Write(std::string_view name, const Variant& v) override {
    values[std::string(name)] = v;
    return ac::S_OK;
  }
};

TEST(KvocxPropertyBag, DefaultsAreNotWrittenAndOtherValuesAre) {
  ControlFixture f;
  MapBag bag;
  ASSERT_EQ(f.ctl->SaveToBag(&bag, true), ac::S_OK);
  // These three still have their defaults, so no key is written. LoadFromBag restores the default
  // when the key is absent.
  EXPECT_EQ(bag.values.count("NoEscape"), 0u);
  EXPECT_EQ(bag.values.count("StartPage"), 0u);
  EXPECT_EQ(bag.values.count("ResetProperties"), 0u);
  // Fields without a default are always written; WindowControlBox FALSE is not its default.
  EXPECT_EQ(bag.values.at("WindowControlBox"), Variant::Bool(false));
  EXPECT_EQ(bag.values.at("WindowTitle"), Variant::Bstr(""));
  // at() throws when the key is missing, so these lines also prove that the field was written.
  EXPECT_EQ(bag.values.at("_Version"), Variant::I4(0x00010000));
  EXPECT_EQ(bag.values.at("_ExtentX"), Variant::I4(847));
  EXPECT_EQ(bag.values.at("Password"), Variant::Bstr(""));
  // Bag keys are not always dispatch names: "RelatedTables" holds one text here but is an indexed
  // member there, and "ReportParametersString" is no member at all.
  EXPECT_EQ(bag.values.at("RelatedTables"), Variant::Bstr(""));
  EXPECT_EQ(bag.values.at("ReportParametersString"), Variant::Bstr(""));
}

TEST(KvocxPropertyBag, RoundTripAndAbsentKeys) {
  ControlFixture a;
  FillEveryField(a);
  MapBag bag;
  ASSERT_EQ(a.ctl->SaveToBag(&bag, true), ac::S_OK);
  ControlFixture b;
  ASSERT_EQ(b.ctl->LoadFromBag(&bag), ac::S_OK);
  KvocxProperties want = a.ctl->props();
  want.Password.clear();
  EXPECT_EQ(b.ctl->props(), want);

  // Absent keys: a default where there is one, the value as it was where there is none.
  MapBag sparse;
  sparse.values["Destination"] = Variant::Bstr("4");  // a text converts to the field's type
  ControlFixture c;
  ASSERT_TRUE(c.Put(dispid::CopiesToPrinter, Variant::I2(5)).ok());
  ASSERT_TRUE(c.Put(dispid::Filter, Variant::Bstr("kept")).ok());
  ASSERT_EQ(c.ctl->LoadFromBag(&sparse), ac::S_OK);
  EXPECT_EQ(c.Get(dispid::Destination).value, Variant::I2(4));
  // CopiesToPrinter has a default, so its absent key turns 5 back into 1. Filter has none and
  // keeps its text.
  EXPECT_EQ(c.Get(dispid::CopiesToPrinter).value, Variant::I2(1));
  EXPECT_EQ(c.Text(dispid::Filter), "kept");
}

// Filter alone would load, but "abc" is no number, so Filter must not change either: the load
// applies everything or nothing.
TEST(KvocxPropertyBag, AValueThatDoesNotConvertFailsTheLoadAndChangesNothing) {
  MapBag bag;
  bag.values["Filter"] = Variant::Bstr("new");
  bag.values["Destination"] = Variant::Bstr("abc");
  ControlFixture f;
  const KvocxProperties before = f.ctl->props();
  EXPECT_EQ(f.ctl->LoadFromBag(&bag), ac::STG_E_READFAULT);
  EXPECT_EQ(f.ctl->props(), before);
  // Destination is made valid first, so the refusal that follows can come only from the major
  // version 2.
  bag.values["Destination"] = Variant::I2(1);
  bag.values["_Version"] = Variant::I4(0x00020000);
  EXPECT_EQ(f.ctl->LoadFromBag(&bag), ac::STG_E_READFAULT);
  EXPECT_EQ(f.ctl->props(), before);
}

// ---- resets ----

TEST(KvocxReset, OnResetStateGivesEveryValueAndSlotsFollowTheEmptyLists) {
  ControlFixture f;
  FillEveryField(f);
  // These slots lie beyond the two pieces that the filled texts produce. A reset that cleared only
  // the slots in use would leave the stale entries behind.
  ASSERT_TRUE(f.PutAt(dispid::Parameters, 9, "stale=1").ok());
  ASSERT_TRUE(f.PutAt(dispid::SortFields, 7, "stale").ok());
  ASSERT_TRUE(f.PutAt(dispid::RelatedTables, 8, "A=stale").ok());
  const KvocxProperties filled = f.ctl->props();
  f.ctl->OnResetState();

  KvocxProperties want;  // the state of a new control, then what a reset keeps
  {
    ControlFixture fresh;
    want = fresh.ctl->props();
  }
  // Only these seven texts survive this reset. ReportName and ReportLibrary return to a new
  // control's values here, whereas ResetControlDefaults keeps them.
  want.ReportReplaceString = filled.ReportReplaceString;
  want.ReportsRTString = filled.ReportsRTString;
  want.ReportsParameterString = filled.ReportsParameterString;
  want.ReportSortFieldsString = filled.ReportSortFieldsString;
  want.ReportGroupFieldsString = filled.ReportGroupFieldsString;
  want.SuitableSortFields = filled.SuitableSortFields;
  want.SuitableGroupFields = filled.SuitableGroupFields;
  // The report's slots are parsed from its kept texts, as a reset counts as loading.
  SplitFieldList(want.ReportSortFieldsString, want.ReportSortFields);
  SplitFieldList(want.ReportGroupFieldsString, want.ReportGroupFields);
  EXPECT_EQ(f.ctl->props(), want);
  EXPECT_EQ(f.TextAt(dispid::Parameters, 9), "=");
  EXPECT_EQ(f.TextAt(dispid::SortFields, 7), "");
  EXPECT_EQ(f.TextAt(dispid::RelatedTables, 8), "");
}

TEST(KvocxReset, ResetControlDefaultsKeepsTheReportAndItsLists) {
  ControlFixture f;
  FillEveryField(f);
  ASSERT_TRUE(f.Put(dispid::ReportLibrary, Variant::Bstr("LIB")).ok());
  // This is a copy taken before the reset; p below refers to the live properties and shows them
  // afterwards.
  const KvocxProperties filled = f.ctl->props();
  f.ctl->ResetControlDefaults();
  const KvocxProperties& p = f.ctl->props();
  EXPECT_EQ(p.ReportName, "Report");
  EXPECT_EQ(p.ReportLibrary, "LIB");
  EXPECT_EQ(p.ReportsRTString, filled.ReportsRTString);
  EXPECT_EQ(p.SuitableSortFields, filled.SuitableSortFields);
  // FillEveryField had set this to 77, so 0 shows a real reset.
  EXPECT_EQ(p.WindowParentHandle, 0);
  EXPECT_EQ(p.Action, 0);
  EXPECT_EQ(p.CopiesToPrinter, 1);
  EXPECT_EQ(p.EndPage, 99999);
  EXPECT_FALSE(p.WindowControlBox);
  EXPECT_TRUE(p.ResetProperties);
  EXPECT_EQ(p.Password, "");
  EXPECT_EQ(p.SortFieldsString, "");
  EXPECT_EQ(p.SortFields, FieldSlots{});
}

// ---- size ----

TEST(KvocxExtent, MadeAt32By29AndAlways32By32Afterwards) {
  // ControlFixture is not used because it calls InitNew, and the size straight after construction
  // is what is checked first. The bridge is declared before the control so that it outlives it.
  testing::FakeBridge bridge;
  auto ctl = ac::Ref<CKvocxCtrl>::Adopt(new CKvocxCtrl(&bridge));
  ac::Extent e;
  ctl->GetExtent(&e);
  // Extents are in hundredths of a millimetre, 2540 to the inch. At 96 pixels per inch, 32 pixels
  // give 847 and 29 give 767.
  EXPECT_EQ(e, (ac::Extent{847, 767}));
  // The size asked for is not taken over; neither 5000 nor 100 appears in the extent read back.
  ctl->SetExtent({5000, 100});
  ctl->GetExtent(&e);
  EXPECT_EQ(e, (ac::Extent{847, 847}));
}

}  // namespace
}  // namespace ktw::control
