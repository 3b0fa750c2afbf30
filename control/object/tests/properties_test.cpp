// The puts and gets of the control against a fake host site: each put kind with its modified
// and notify effects, design time against run time, the special entries and the coercion the
// scheduler relies on.
#include <gtest/gtest.h>

#include "automation/result.h"
#include "control/object/dispatch_table.h"
#include "fake_host.h"

namespace ktw::control {
namespace {

namespace ac = automation;
using ac::Variant;
using ac::VarType;
using testing::ControlFixture;

// A value of the entry's type that differs from every reset value.
Variant SampleValue(const KvocxEntry& e) {
  // The samples also have to expose a conversion that goes wrong on the way in or out, so they are
  // picked for more than being different.
  switch (e.member.type) {
    case VarType::I2:
      return Variant::I2(7);
    // 70000 does not fit in 16 bits, so an I4 entry narrowed to I2 anywhere on the way could not
    // read back equal.
    case VarType::I4:
      return Variant::I4(70000);
    case VarType::Bool:
      // The flag is the opposite of the entry's reset: a reset number of 0 gives true, 1 gives
      // false.
      return Variant::Bool(e.reset.number == 0);
    default:
      // The ";" makes a list entry split into two slots, "X" and "Y", which the ResetControl test
      // reads back from the report's own sort fields. Entries that are not lists take it as plain
      // text.
      return Variant::Bstr("X;Y");
  }
}

// What a put leaves behind: the value itself, the dirty mark on the control and at the site, and
// the change notification with the entry's dispid.
struct Effect {
  bool stored, modified, notified;
};

// The expected effects, written out by hand rather than taken from the control's code, so the two
// can disagree. ReadOnly and Special would land in the default row; the loop that uses this deals
// with both before it asks.
Effect EffectOf(PutKind k) {
  switch (k) {
    case PutKind::Std:
    case PutKind::StdParse:
      return {true, true, true};
    case PutKind::Mod:
      return {true, true, false};
    case PutKind::Store:
    case PutKind::RunTime:
      return {true, false, false};
    default:
      return {false, false, false};
  }
}

TEST(KvocxPut, EachKindAtRunTime) {
  for (const KvocxEntry& e : KvocxEntries()) {
    // Methods have no put, and a Special put has effects of its own that EffectOf cannot express.
    if (e.member.kind != ac::MemberKind::Property || e.put == PutKind::Special) continue;
    SCOPED_TRACE(e.member.name);
    // A new fixture for each entry keeps the site's counts at zero before the put, so the exact
    // comparisons below hold one put only.
    ControlFixture f;
    const Variant v = SampleValue(e);
    auto r = f.Put(e.member.dispid, v);
    // A refusal comes in two layers: the call's result says only that an exception was raised, and
    // the reason is in excep.scode. The Get then shows that the sample was not stored, which works
    // because the sample never equals a reset value.
    if (e.put == PutKind::ReadOnly) {
      EXPECT_EQ(r.hr, ac::DISP_E_EXCEPTION);
      EXPECT_EQ(r.excep.scode, ac::CTL_E_SETNOTSUPPORTED);
      EXPECT_NE(f.Get(e.member.dispid).value, v);
      EXPECT_EQ(f.site.modified, 0);
      continue;
    }
    // ASSERT returns from the whole test, so entries later in the table are not tried after a
    // failure here. The EXPECT lines let the loop go on.
    ASSERT_EQ(r.hr, ac::S_OK);
    const Effect want = EffectOf(e.put);
    EXPECT_EQ(f.Get(e.member.dispid).value, v);
    EXPECT_EQ(f.ctl->modified(), want.modified);
    // The count must be exactly 1, so a put that marks the site twice fails as well as one that
    // never marks it.
    EXPECT_EQ(f.site.modified, want.modified ? 1 : 0);
    EXPECT_EQ(f.site.changed,
              want.notified ? std::vector<DISPID>{e.member.dispid} : std::vector<DISPID>{});
  }
}

TEST(KvocxPut, RunTimeOnlyEntriesRaise383AtDesignTime) {
  for (const KvocxEntry& e : KvocxEntries()) {
    // Action is let in by its dispid, whatever its put kind, because it is refused at design time
    // too.
    if (e.put != PutKind::RunTime && e.member.dispid != dispid::Action) continue;
    SCOPED_TRACE(e.member.name);
    ControlFixture f;
    f.site.user_mode = false;
    // Read before the refused put, so that the comparison below proves the old value stayed, not
    // merely that the sample is absent.
    const Variant before = f.Get(e.member.dispid).value;
    auto r = f.Put(e.member.dispid, SampleValue(e));
    EXPECT_EQ(r.hr, ac::DISP_E_EXCEPTION);
    // The low word 0x17F is 383 in decimal, the number in the test's name.
    EXPECT_EQ(r.excep.scode, ac::MakeHresult(0x800A017F));
    EXPECT_EQ(r.excep.description, e.design_message);
    EXPECT_EQ(f.Get(e.member.dispid).value, before);
    // Gets work at design time.
    EXPECT_EQ(f.Get(e.member.dispid).hr, ac::S_OK);
  }
}

TEST(KvocxPut, OtherEntriesWorkAtDesignTimeAsAtRunTime) {
  ControlFixture f;
  f.site.user_mode = false;
  // This put marks the site modified but sends no change notification. The two directory puts that
  // follow do neither, which is why the count still stands at 1 after them.
  ASSERT_TRUE(f.Put(dispid::WindowBorderStyle, Variant::I2(1)).ok());
  EXPECT_EQ(f.site.modified, 1);
  EXPECT_TRUE(f.site.changed.empty());
  ASSERT_TRUE(f.Put(dispid::ReportDirectory, Variant::Bstr("C:\\R")).ok());
  ASSERT_TRUE(f.Put(dispid::ImageDirectory, Variant::Bstr("C:\\I")).ok());
  EXPECT_EQ(f.site.modified, 1);
  ASSERT_TRUE(f.Put(dispid::ReportName, Variant::Bstr("R")).ok());
  EXPECT_EQ(f.Text(dispid::ReportName), "R");
}

TEST(KvocxPut, UserModeIsAskedAtEveryCall) {
  ControlFixture f;
  // One control lives through all three puts while the site's answer changes between them. A
  // control that remembered the mode from its first call would accept the second put.
  ASSERT_TRUE(f.Put(dispid::Password, Variant::Bstr("p")).ok());
  f.site.user_mode = false;
  EXPECT_FALSE(f.Put(dispid::Password, Variant::Bstr("q")).ok());
  f.site.user_mode = true;
  EXPECT_TRUE(f.Put(dispid::Password, Variant::Bstr("q")).ok());
  EXPECT_EQ(f.Text(dispid::Password), "q");
}

TEST(KvocxPut, ArgumentsAreCoercedAsTheSchedulerSendsThem) {
  // For a row that fails, stored is the value the property had from the start, so the Get shows
  // that a failed coercion writes nothing. The text "40000" is over 32767 and overflows the I2
  // Destination, yet fits the I4 EndPage. The Action rows that succeed use 5 and 6, since 1 and 2
  // would run the report.
  struct Case {
    DISPID id;
    Variant in;
    ac::HRESULT hr;
    Variant stored;
  } cases[] = {
      {dispid::Destination, Variant::Bstr("13"), ac::S_OK, Variant::I2(13)},
      {dispid::Destination, Variant::Bstr(" 5 "), ac::S_OK, Variant::I2(5)},
      {dispid::Destination, Variant::Bstr("abc"), ac::DISP_E_TYPEMISMATCH, Variant::I2(0)},
      {dispid::Destination, Variant::Bstr("40000"), ac::DISP_E_OVERFLOW, Variant::I2(0)},
      {dispid::Destination, Variant::I4(3), ac::S_OK, Variant::I2(3)},
      {dispid::EndPage, Variant::Bstr("40000"), ac::S_OK, Variant::I4(40000)},
      {dispid::PrintFileName, Variant::I2(12), ac::S_OK, Variant::Bstr("12")},
      {dispid::NoEscape, Variant::I2(1), ac::S_OK, Variant::Bool(true)},
      {dispid::Action, Variant::I2(5), ac::S_OK, Variant::I2(5)},
      {dispid::Action, Variant::I4(6), ac::S_OK, Variant::I2(6)},
      {dispid::Action, Variant::I4(70000), ac::DISP_E_OVERFLOW, Variant::I2(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // With a fixture shared between rows, a failing Destination row would read back the 5 of the
    // row before it instead of 0.
    ControlFixture f;
    EXPECT_EQ(f.Put(c.id, c.in).hr, c.hr);
    EXPECT_EQ(f.Get(c.id).value, c.stored);
  }
}

TEST(KvocxAction, OneAndTwoRunTheReportOthersAreOnlyStored) {
  ControlFixture f;
  // Of these five only 1 and 2 reach the bridge; 0, 3 and -1 are accepted without a run.
  for (int16_t a : {1, 2, 0, 3, -1}) ASSERT_TRUE(f.Put(dispid::Action, Variant::I2(a)).ok());
  // An I4 is brought to I2 before the value decides anything, so this one runs the report as well
  // and reads back as I2(2). It accounts for the second "run 2" in the list below.
  ASSERT_TRUE(f.Put(dispid::Action, Variant::I4(2)).ok());
  EXPECT_EQ(f.bridge.calls, (std::vector<std::string>{"run 1", "run 2", "run 2"}));
  EXPECT_EQ(f.site.modified, 0);
  EXPECT_EQ(f.Get(dispid::Action).value, Variant::I2(2));
}

TEST(KvocxRunReport, DesignTimeRunTimeAndBadValues) {
  ControlFixture f;
  f.site.user_mode = false;
  // The design-time check comes before Action is written: the call asks for 1, and Action still
  // reads 0 afterwards.
  auto r = f.Call(dispid::RunReport, {Variant::I2(1)});
  EXPECT_EQ(r.excep.scode, ac::MakeHresult(0x800A017F));
  EXPECT_EQ(r.excep.description, "Method (RunReport) not available at design time");
  EXPECT_EQ(f.Get(dispid::Action).value, Variant::I2(0));

  f.site.user_mode = true;
  // At run time the order is different from the design-time refusal: 3 is stored in Action first
  // and only then turned down, so the Get below reads 3 although the call raised 380 (0x17C) and
  // nothing ran.
  r = f.Call(dispid::RunReport, {Variant::I2(3)});
  EXPECT_EQ(r.hr, ac::DISP_E_EXCEPTION);
  EXPECT_EQ(r.excep.scode, ac::MakeHresult(0x800A017C));
  EXPECT_EQ(r.excep.description, "RunReport takes a value of 1 or 2");
  EXPECT_EQ(f.Get(dispid::Action).value, Variant::I2(3));
  EXPECT_TRUE(f.bridge.calls.empty());

  // The method's argument is coerced like a put's, so the text "1" runs the report.
  r = f.Call(dispid::RunReport, {Variant::Bstr("1")});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value, Variant::Bool(true));
  EXPECT_EQ(f.bridge.calls, std::vector<std::string>{"run 1"});
  // A wrong argument count is reported directly in hr, not through an exception.
  EXPECT_EQ(f.Call(dispid::RunReport, {}).hr, ac::DISP_E_BADPARAMCOUNT);
}

TEST(KvocxReportName, SameNameOnlyMarksModified) {
  ControlFixture f;
  ASSERT_TRUE(f.Put(dispid::ReportName, Variant::Bstr("Sales")).ok());
  // The first put of the name has already called the bridge and marked the site. Both records are
  // emptied so that only the repeated name is measured.
  f.bridge.calls.clear();
  f.site.Clear();
  ASSERT_TRUE(f.Put(dispid::Filter, Variant::Bstr("keep me")).ok());
  ASSERT_TRUE(f.Put(dispid::ReportName, Variant::Bstr("Sales")).ok());
  EXPECT_TRUE(f.bridge.calls.empty());
  EXPECT_EQ(f.Text(dispid::Filter), "keep me");
  // One mark from Filter and one from the repeated name: putting the same name again still marks
  // and notifies, but it resets nothing and asks the bridge for nothing.
  EXPECT_EQ(f.site.modified, 2);
  EXPECT_EQ(f.site.changed, (std::vector<DISPID>{dispid::Filter, dispid::ReportName}));
  // Another case is another name.
  ASSERT_TRUE(f.Put(dispid::ReportName, Variant::Bstr("SALES")).ok());
  EXPECT_EQ(f.bridge.calls, std::vector<std::string>{"gather SALES -1"});
  EXPECT_EQ(f.Text(dispid::Filter), "");
}

TEST(KvocxReportName, ResetKeepsTheSixRememberedValues) {
  ControlFixture f;
  // The first six puts are the values that must outlive the reset. Destination is the
  // counter-example, put to 3 and expected back at 0, which proves that the reset really ran.
  ASSERT_TRUE(f.Put(dispid::UpdateControl, Variant::Bool(true)).ok());
  ASSERT_TRUE(f.Put(dispid::DisplayStatus, Variant::Bool(false)).ok());
  ASSERT_TRUE(f.Put(dispid::ReportPick, Variant::I2(2)).ok());
  ASSERT_TRUE(f.Put(dispid::NoEscape, Variant::Bool(true)).ok());
  ASSERT_TRUE(f.Put(dispid::DisplayError, Variant::Bool(false)).ok());
  ASSERT_TRUE(f.Put(dispid::DataSource, Variant::Bstr("DS")).ok());
  ASSERT_TRUE(f.Put(dispid::Destination, Variant::I2(3)).ok());
  ASSERT_TRUE(f.Put(dispid::ReportLibrary, Variant::Bstr("LIB")).ok());
  ASSERT_TRUE(f.Put(dispid::ReportName, Variant::Bstr("New")).ok());
  EXPECT_EQ(f.Get(dispid::UpdateControl).value, Variant::Bool(true));
  EXPECT_EQ(f.Get(dispid::DisplayStatus).value, Variant::Bool(false));
  EXPECT_EQ(f.Get(dispid::ReportPick).value, Variant::I2(2));
  EXPECT_EQ(f.Get(dispid::NoEscape).value, Variant::Bool(true));
  EXPECT_EQ(f.Get(dispid::DisplayError).value, Variant::Bool(false));
  EXPECT_EQ(f.Text(dispid::DataSource), "DS");
  EXPECT_EQ(f.Get(dispid::Destination).value, Variant::I2(0));
  EXPECT_EQ(f.Text(dispid::ReportLibrary), "LIB");
  EXPECT_EQ(f.Text(dispid::ReportName), "New");
  // UpdateControl chooses the bridge's load over gathering the lists.
  EXPECT_EQ(f.bridge.calls, std::vector<std::string>{"load New"});
}

TEST(KvocxReportName, WithoutResetPropertiesNothingElseChanges) {
  ControlFixture f;
  // With the flag off, a new name leaves Destination at 3, but the bridge is still asked to gather
  // the lists: only the reset is skipped.
  ASSERT_TRUE(f.Put(dispid::ResetProperties, Variant::Bool(false)).ok());
  ASSERT_TRUE(f.Put(dispid::Destination, Variant::I2(3)).ok());
  ASSERT_TRUE(f.Put(dispid::ReportName, Variant::Bstr("Other")).ok());
  EXPECT_EQ(f.Get(dispid::Destination).value, Variant::I2(3));
  EXPECT_EQ(f.bridge.calls, std::vector<std::string>{"gather Other -1"});
}

TEST(KvocxMethods, LoadPropertiesReturnsTheBridgesAnswer) {
  ControlFixture f;
  f.bridge.load_result = false;
  EXPECT_EQ(f.Call(dispid::LoadProperties).value, Variant::Bool(false));
  f.bridge.load_result = true;
  EXPECT_EQ(f.Call(dispid::LoadProperties).value, Variant::Bool(true));
}

TEST(KvocxIndexed, SlotsFollowTheirListPutAndTheirOwnPut) {
  ControlFixture f;
  // The text is cut at ";", so "A" goes to slot 0 and "B" to slot 1, and the other six of the
  // eight slots read empty.
  ASSERT_TRUE(f.Put(dispid::SortFieldsString, Variant::Bstr("A;B")).ok());
  EXPECT_EQ(f.TextAt(dispid::SortFields, 0), "A");
  EXPECT_EQ(f.TextAt(dispid::SortFields, 1), "B");
  for (int16_t i = 2; i < 8; ++i) EXPECT_EQ(f.TextAt(dispid::SortFields, i), "");

  f.site.Clear();
  ASSERT_TRUE(f.PutAt(dispid::SortFields, 7, "Z").ok());
  EXPECT_EQ(f.TextAt(dispid::SortFields, 7), "Z");
  EXPECT_EQ(f.Text(dispid::SortFieldsString), "A;B");  // the list text is not rewritten
  EXPECT_EQ(f.site.modified, 1);
  // The notification names the indexed entry, not the list text, which did not change.
  EXPECT_EQ(f.site.changed, std::vector<DISPID>{dispid::SortFields});

  // A parameter slot is read back as name, "=", value. An entry without "=" is therefore a name
  // with an empty value, "Y=", and an unused slot reads as a lone "=".
  ASSERT_TRUE(f.Put(dispid::ParametersString, Variant::Bstr("X=1;Y")).ok());
  EXPECT_EQ(f.TextAt(dispid::Parameters, 0), "X=1");
  EXPECT_EQ(f.TextAt(dispid::Parameters, 1), "Y=");
  for (int16_t i = 2; i < 10; ++i) EXPECT_EQ(f.TextAt(dispid::Parameters, i), "=");
  // The indexed put carries any value, ";" included.
  ASSERT_TRUE(f.PutAt(dispid::Parameters, 9, "P=a;b=c").ok());
  EXPECT_EQ(f.TextAt(dispid::Parameters, 9), "P=a;b=c");

  // An empty part keeps its place: the leading ";" leaves slot 0 empty and puts "G" in slot 1
  // instead of moving it up.
  ASSERT_TRUE(f.Put(dispid::GroupFieldsString, Variant::Bstr(";G")).ok());
  EXPECT_EQ(f.TextAt(dispid::GroupFields, 0), "");
  EXPECT_EQ(f.TextAt(dispid::GroupFields, 1), "G");
}

TEST(KvocxIndexed, JoinSlotsWholeListAndIndexedReadings) {
  ControlFixture f;
  // The ";" at the end adds no further join, so slot 2 stays empty.
  ASSERT_TRUE(f.Put(dispid::RelatedTablesString, Variant::Bstr("A=T1;B=T2;")).ok());
  EXPECT_EQ(f.TextAt(dispid::RelatedTables, 0), "A=T1");
  EXPECT_EQ(f.TextAt(dispid::RelatedTables, 1), "B=T2");
  EXPECT_EQ(f.TextAt(dispid::RelatedTables, 2), "");
  // The whole-list put says what the list says: a bare table has no alias.
  ASSERT_TRUE(f.Put(dispid::RelatedTablesString, Variant::Bstr("")).ok());
  EXPECT_EQ(f.TextAt(dispid::RelatedTables, 0), "");
  // Slot 0 had the alias "A" from the first put. An alias left behind would not show in the joined
  // text, so the stored field is read directly.
  EXPECT_EQ(f.ctl->props().Joins.aliases[0], "");
  // The indexed put of a bare table keeps the slot's alias.
  ASSERT_TRUE(f.PutAt(dispid::RelatedTables, 3, "C=T3").ok());
  // The slot held alias "C" and table "T3"; text without "=" replaces the table alone, which gives
  // "C=T4".
  ASSERT_TRUE(f.PutAt(dispid::RelatedTables, 3, "T4").ok());
  EXPECT_EQ(f.TextAt(dispid::RelatedTables, 3), "C=T4");
}

TEST(KvocxIndexed, IndexesOutsideTheSlotsRaise380AndTouchNothing) {
  // Each count is also the first index that must be refused, because slots are numbered from 0.
  const std::pair<DISPID, int16_t> ranges[] = {{dispid::SortFields, 8},
                                               {dispid::GroupFields, 8},
                                               {dispid::RelatedTables, 9},
                                               {dispid::Parameters, 10}};
  for (auto [id, count] : ranges) {
    // For SortFields this tries -1, 8, 9 and 32767: both edges, one step past the upper one, and
    // the largest 16-bit index.
    for (int16_t bad : {int16_t(-1), count, int16_t(count + 1), int16_t(32767)}) {
      SCOPED_TRACE(std::to_string(id) + "(" + std::to_string(bad) + ")");
      ControlFixture f;
      // A full copy, so the comparison covers all the properties and not just the slot that was
      // addressed.
      const KvocxProperties before = f.ctl->props();
      auto put = f.PutAt(id, bad, "A=B");
      EXPECT_EQ(put.hr, ac::DISP_E_EXCEPTION);
      EXPECT_EQ(put.excep.scode, ac::CTL_E_INVALIDPROPERTYVALUE);
      EXPECT_EQ(f.GetAt(id, bad).excep.scode, ac::CTL_E_INVALIDPROPERTYVALUE);
      EXPECT_EQ(f.ctl->props(), before);
      EXPECT_EQ(f.site.modified, 0);
    }
    // The last slot, 7 for a count of 8, must be accepted; otherwise a bound set one too low would
    // pass the refusals above.
    ControlFixture f;
    EXPECT_TRUE(f.PutAt(id, static_cast<int16_t>(count - 1), "A=B").ok());
  }
}

TEST(KvocxResetControl, GivesTheResetValuesAndKeepsTheReportsOwn) {
  ControlFixture f;
  // Each writable property is moved off its reset value first, so one that ResetControl forgets
  // shows up. ReportName is left out because its put can reset the properties filled before it.
  for (const KvocxEntry& e : KvocxEntries()) {
    if (e.member.kind == ac::MemberKind::Property && e.put != PutKind::ReadOnly &&
        e.member.dispid != dispid::ReportName && e.member.dispid != dispid::Action) {
      ASSERT_TRUE(f.Put(e.member.dispid, SampleValue(e)).ok()) << e.member.name;
    }
  }
  ASSERT_TRUE(f.PutAt(dispid::RelatedTables, 0, "A=T").ok());
  // Written straight into the properties, without a put and its effects.
  f.ctl->props().SuitableSortFields = "S1;S2";
  // Cleared after the filling, so the changed list checked at the end holds only what ResetControl
  // itself sends.
  f.site.Clear();
  ASSERT_TRUE(f.Call(dispid::ResetControl).ok());
  for (const KvocxEntry& e : KvocxEntries()) {
    if (e.member.kind != ac::MemberKind::Property) continue;
    SCOPED_TRACE(e.member.name);
    const Variant v = f.Get(e.member.dispid).value;
    switch (e.reset.kind) {
      case ResetValue::Kind::Number:
        // The table holds one plain number for each numeric entry, and the expected value has to
        // be built in the entry's own type: a reset of 1 is true for a Bool and I2(1) for an I2.
        EXPECT_EQ(v, e.member.type == VarType::Bool ? Variant::Bool(e.reset.number != 0)
                     : e.member.type == VarType::I4
                         ? Variant::I4(e.reset.number)
                         : Variant::I2(static_cast<int16_t>(e.reset.number)));
        break;
      case ResetValue::Kind::Text:
        EXPECT_EQ(v, Variant::Bstr(""));
        break;
      case ResetValue::Kind::Kept:
        // Read-only entries and ReportName were never filled above, so there is no sample to
        // compare them with.
        if (e.put != PutKind::ReadOnly && e.member.dispid != dispid::ReportName) {
          EXPECT_EQ(v, SampleValue(e));
        }
        break;
      case ResetValue::Kind::None:
        break;
    }
  }
  EXPECT_EQ(f.Text(dispid::SuitableSortFields), "S1;S2");
  // The four override lists go through their puts: parsed empty, modified and notified.
  EXPECT_EQ(f.TextAt(dispid::SortFields, 0), "");
  EXPECT_EQ(f.TextAt(dispid::Parameters, 0), "=");
  EXPECT_EQ(f.TextAt(dispid::RelatedTables, 0), "");
  // The vectors are compared in order, so the sequence in which the four lists are reset is part
  // of what is checked.
  EXPECT_EQ(f.site.changed,
            (std::vector<DISPID>{dispid::SortFieldsString, dispid::RelatedTablesString,
                                 dispid::ParametersString, dispid::GroupFieldsString}));
  // The report's own slots follow their kept texts.
  EXPECT_EQ(f.ctl->props().ReportSortFields[0], "X");
  EXPECT_EQ(f.ctl->props().ReportSortFields[1], "Y");
}

TEST(KvocxAmbient, NoSiteMeansRunTime) {
  // The bridge is declared before the control that is built with its address, so it is destroyed
  // after it. No site is set, and Password serves as the probe because its put is refused at
  // design time.
  testing::FakeBridge bridge;
  auto ctl = ac::Ref<CKvocxCtrl>::Adopt(new CKvocxCtrl(&bridge));
  EXPECT_TRUE(ac::Put(*ctl, dispid::Password, Variant::Bstr("p")).ok());
}

}  // namespace
}  // namespace ktw::control
