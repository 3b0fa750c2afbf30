// The Sort and Group pages through the scripted host: what each slot shows, the eight-slot
// text apply writes, exact matches before prefixes, and overrides the lists lack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_fixture.h"

namespace {

using namespace ktw::control::pages;
using namespace ktw::control::pages::testing;
using namespace ktw::ui;
using ktw::automation::Variant;

// Sheet() queues a script for the property sheet, so it has to be called before RunSheet, which
// plays it. Page() steps from the sheet dialog to its active page, because the list and box ids
// belong to the page.
struct SortGroupTest : PageTest {
  ScriptedHost::Expectation& Sheet() { return t.host.ExpectDialog(kPropertySheetTemplate); }
  static const Dialog& Page(const Dialog& s) { return *PropertySheet::Of(s)->ActivePage(); }
};

// Slots one and two take their text from the report's own string and stay untouched. Slot three
// takes C, and one click on its box turns ascending off, which gives the minus sign in the result.
TEST_F(SortGroupTest, ADescendingThirdSlotWritesEightPieces) {
  ctl->props().SuitableSortFields = "A;B;C;";  // read-only: the bridge fills it
  Put("ReportSortFieldsString", Variant::Bstr("+A;-B;"));
  auto page = MakeSortPage(site);
  Sheet()
      .Check([](const Dialog& s) {
        EXPECT_EQ(Page(s).Child(sort::kFirstList)->text(), "A");
        EXPECT_EQ(Page(s).Child(sort::kFirstList + 1)->text(), "B");
        EXPECT_EQ(Page(s).Child(sort::kFirstAscending + 1)->check(), BST_UNCHECKED);
        EXPECT_FALSE(Page(s).Child(sort::kHidden)->visible());
      })
      .Do([](Dialog& s) {
        PageOf(s).SelectText(sort::kFirstList + 2, "C");
        PageOf(s).Click(sort::kFirstAscending + 2);
      })
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  // Each of the eight pieces ends in ";". The first two are empty although the page shows A and B,
  // because those come from the report and are not overrides.
  EXPECT_EQ(Text("SortFieldsString"), ";;-C;;;;;;");
}

TEST_F(SortGroupTest, TheExactFieldIsShownAndAnOverrideTheListLacksIsKept) {
  // With A.NAMEX listed ahead of A.NAME, a search that took the first prefix match would show the
  // wrong field.
  ctl->props().SuitableSortFields = "A.NAMEX;A.NAME;";  // read-only: the bridge fills it
  Put("ReportSortFieldsString", Variant::Bstr("A.NAME;"));
  Put("SortFieldsString", Variant::Bstr(";+Z.GONE;"));
  auto page = MakeSortPage(site);
  Sheet()
      .Check([](const Dialog& s) {
        EXPECT_EQ(Page(s).Child(sort::kFirstList)->text(), "A.NAME");
        EXPECT_EQ(Page(s).Child(sort::kFirstList + 1)->text(), "Z.GONE");
      })
      .Do([](Dialog& s) { PageOf(s).Click(sort::kFirstAscending + 7); PageOf(s).Click(sort::kFirstAscending + 7); })
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  // Slot eight's box was clicked twice, so it ends as it began and its piece stays empty.
  EXPECT_EQ(Text("SortFieldsString"), ";+Z.GONE;;;;;;;");
}

TEST_F(SortGroupTest, GroupOverridesInSlotsOneAndThreeShowAgainOnReopening) {
  ctl->props().SuitableGroupFields = "R1;R2;R3;X;Y;";  // read-only: the bridge fills it
  Put("ReportGroupFieldsString", Variant::Bstr("R1;R2;R3;"));
  auto page = MakeGroupPage(site);
  Sheet()
      .Do([](Dialog& s) {
        PageOf(s).SelectText(group::kFirstList, "X");
        PageOf(s).SelectText(group::kFirstList + 2, "Y");
      })
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  EXPECT_EQ(Text("GroupFieldsString"), "X;;Y;;;;;;");
  // A second page on the same site reads the text just written: the empty second piece lets the
  // report's R2 show between the overrides X and Y.
  auto again = MakeGroupPage(site);
  Sheet()
      .Check([](const Dialog& s) {
        EXPECT_EQ(Page(s).Child(group::kFirstList)->text(), "X");
        EXPECT_EQ(Page(s).Child(group::kFirstList + 1)->text(), "R2");
        EXPECT_EQ(Page(s).Child(group::kFirstList + 2)->text(), "Y");
      })
      .Click(IDCANCEL);
  RunSheet(*again);
}

}  // namespace
