// The Joins and Parameters pages through the scripted host: which row shows what, the edit
// rule that adds or changes an override, what apply writes, and the refusals that keep the
// slots and the list texts whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_fixture.h"

namespace {

using namespace ktw::control::pages;
using namespace ktw::control::pages::testing;
using namespace ktw::ui;
using ktw::automation::Variant;

// Checks two pages that lay overrides over a list taken from the report: tables by alias, and
// parameter values by name. The lists and the overrides are strings of name=value entries, each
// ended by a semicolon. Selecting a row fills the edit box with the override or else the report's
// own value, and typing a different value takes a slot for an override. OK writes the overrides
// back as one string, while an edit that cannot be stored is answered with a message.
struct JoinsPageTest : PageTest {
  std::unique_ptr<PageFrame> page = MakeJoinsPage(site);
  // Runs after the page member is built, so the page has to read these strings when the sheet
  // opens, not at construction.
  JoinsPageTest() {
    Put("ReportsRTString", Variant::Bstr("A=CUST;B=ORD;C=ITEM;"));
    Put("ReportName", Variant::Bstr("Monthly"));
  }
  ScriptedHost::Expectation& Sheet() { return t.host.ExpectDialog(kPropertySheetTemplate); }
};

std::string Shown(const Dialog& s, int id) {
  return PropertySheet::Of(s)->ActivePage()->Child(id)->text();
}

// B has an override and shows ORD2, while A falls back to the report's CUST. Selecting a row
// changes the edit text from code, which must not be taken for typing, or mere browsing would
// enable Apply.
TEST_F(JoinsPageTest, RowsShowTheOverrideElseTheReportsTable) {
  Put("RelatedTablesString", Variant::Bstr("B=ORD2;"));
  Sheet()
      .Check([](const Dialog& s) {
        EXPECT_EQ(Items(*PropertySheet::Of(s)->ActivePage(), joins::kAliasList),
                  (std::vector<std::string>{"A", "B", "C"}));
        EXPECT_EQ(Shown(s, joins::kTable), "CUST");
      })
      .Do([](Dialog& s) { PageOf(s).Select(joins::kAliasList, 1); })
      .Check([](const Dialog& s) { EXPECT_EQ(Shown(s, joins::kTable), "ORD2"); })
      .Do([](Dialog& s) { PageOf(s).Select(joins::kAliasList, 0); })
      .Check([](const Dialog& s) { EXPECT_FALSE(s.Child(kSheetApply)->enabled()) << "showing is no change"; })
      .Click(IDCANCEL);
  RunSheet(*page);
}

// Slots fill in the order of editing, not of rows: C was changed first and so precedes A. Typing
// CUST for A equals the report's table and adds nothing; CUST9 differs and takes a slot.
TEST_F(JoinsPageTest, EditsAddOverridesInSlotOrderAndApplyWritesThem) {
  Sheet()
      .Do([](Dialog& s) {
        Dialog& d = PageOf(s);
        d.Select(joins::kAliasList, 2);
        d.Type(joins::kTable, "ITEM2");
        d.Select(joins::kAliasList, 0);
        d.Type(joins::kTable, "CUST");  // the report's own table: nothing new
        d.Type(joins::kTable, "CUST9");
      })
      .Check([](const Dialog& s) { EXPECT_TRUE(s.Child(kSheetApply)->enabled()); })
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  EXPECT_EQ(Text("RelatedTablesString"), "C=ITEM2;A=CUST9;");
}

// X0 to X8 fill the nine slots and none is for A, so the edit on row A would need a tenth. Apply
// stays disabled because the edit was not kept.
TEST_F(JoinsPageTest, ANewOverrideWithAllNineSlotsInUseIsRefused) {
  std::string full;
  for (int i = 0; i < 9; ++i) full += "X" + std::to_string(i) + "=T;";
  Put("RelatedTablesString", Variant::Bstr(full));
  Sheet().Do([](Dialog& s) { PageOf(s).Type(joins::kTable, "OTHER"); })
      .Check([](const Dialog& s) {
        EXPECT_EQ(Shown(s, joins::kTable), "CUST") << "the row shows what it holds again";
        EXPECT_FALSE(s.Child(kSheetApply)->enabled());
      })
      .Click(IDCANCEL);
  t.host.ExpectMessageBox(kMessageTitle).Answer(IDOK).CheckBox([](const MessageBoxCall& m) {
    EXPECT_EQ(m.text, joins::kNoJoinSlot);
  });
  RunSheet(*page);
  EXPECT_EQ(Text("RelatedTablesString"), full);
}

TEST_F(JoinsPageTest, AnAliasLongerThanTenCannotTakeAnOverride) {
  // This alias has 11 characters, one over the limit.
  Put("ReportsRTString", Variant::Bstr("ELEVENCHARS=CUST;"));
  Sheet().Do([](Dialog& s) { PageOf(s).Type(joins::kTable, "OTHER"); }).Click(IDCANCEL);
  t.host.ExpectMessageBox(kMessageTitle).Answer(IDOK).CheckBox([](const MessageBoxCall& m) {
    EXPECT_EQ(m.text, joins::kAliasTooLong);
  });
  RunSheet(*page);
}

// Handle 4 comes from opening the report, so the table chooser is the second call. It starts from
// ORD, the table row B shows, and its answer becomes B's override.
TEST_F(JoinsPageTest, TheChosenTableIsRecordedAsTyped) {
  rt.report = FakeRuntime::Ok(4);
  rt.table = FakeRuntime::Ok(1);
  rt.table.table = "ORDERS_OLD";
  Sheet()
      .Do([](Dialog& s) {
        PageOf(s).Select(joins::kAliasList, 1);
        PageOf(s).Click(joins::kChooseTable);
      })
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  EXPECT_EQ(Text("RelatedTablesString"), "B=ORDERS_OLD;");
  ASSERT_FALSE(rt.calls.empty());
  EXPECT_EQ(rt.calls[1], "chooseTable 4 ORD/256 ds/33 user=<null> pw=<null>");
  EXPECT_EQ(rt.ended, (std::vector<int32_t>{4}));
}

struct ParametersPageTest : PageTest {
  std::unique_ptr<PageFrame> page = MakeParametersPage(site);
  ParametersPageTest() { Put("ReportsParameterString", Variant::Bstr("Year=2024;Region=North;")); }
  ScriptedHost::Expectation& Sheet() { return t.host.ExpectDialog(kPropertySheetTemplate); }
};

// The report holds 2024 for Year, so typing it creates nothing; South differs from North and gives
// the single entry.
TEST_F(ParametersPageTest, ATypedValueAddsAnOverrideAndTheReportsOwnAddsNothing) {
  Sheet()
      .Check([](const Dialog& s) { EXPECT_EQ(Shown(s, parameters::kValue), "2024"); })
      .Do([](Dialog& s) {
        Dialog& d = PageOf(s);
        d.Type(parameters::kValue, "2024");
        d.Select(parameters::kNameList, 1);
        d.Type(parameters::kValue, "South");
      })
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  EXPECT_EQ(Text("ParametersString"), "Region=South;");
}

// A semicolon ends an entry, so 2025;Region=X would read back as a second override, for Region. In
// the other case P0 to P9 take all ten slots and Year is not among them. Either way the box goes
// back to 2024.
TEST_F(ParametersPageTest, ValuesTheListCannotCarryAreRefused) {
  struct Case {
    const char* what;
    std::string reportList, overrides, typed;
    const char* message;
  };
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "P" + std::to_string(i) + "=v;";
  const Case cases[] = {
      {"separator in the value", "Year=2024;", "", "2025;Region=X", parameters::kValueHasSeparator},
      {"no slot left", "Year=2024;", ten, "2025", parameters::kNoParameterSlot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("ReportsParameterString", Variant::Bstr(c.reportList));
    Put("ParametersString", Variant::Bstr(c.overrides));
    // Hides the fixture's page, so each case starts with a page that carries nothing over from the
    // one before.
    auto page = MakeParametersPage(site);
    Sheet()
        .Do([&](Dialog& s) { PageOf(s).Type(parameters::kValue, c.typed); })
        .Check([](const Dialog& s) {
          EXPECT_EQ(Shown(s, parameters::kValue), "2024");
          EXPECT_FALSE(s.Child(kSheetApply)->enabled());
        })
        .Click(IDCANCEL);
    t.host.ExpectMessageBox(kMessageTitle).Answer(IDOK).CheckBox([&](const MessageBoxCall& m) {
      EXPECT_EQ(m.text, c.message);
    });
    RunSheet(*page);
  }
}

}  // namespace
