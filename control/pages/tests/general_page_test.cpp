// The General page through the scripted host: its state from the control, what apply writes
// (only the changed controls, the library before the name), the length check that keeps the
// page open, and the report and data-source choosers with the one handle the page keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page_fixture.h"

namespace {

using namespace ktw::control::pages;
using namespace ktw::control::pages::testing;
using namespace ktw::ui;
using ktw::automation::Variant;
using namespace general;

// Runs the General page in a property sheet on a scripted host and checks both ends: what the
// dialog shows, and what reaches the control after Apply or OK. Each test puts properties on the
// control, queues the steps for the sheet, sets the fake runtime's answers where a chooser needs
// them, and then calls RunSheet, which plays the script. The queued lambdas therefore run inside
// RunSheet, not where they stand in the test.
struct GeneralPageTest : PageTest {
  // Built after the PageTest base, so site already holds the control and the fake table.
  // Properties put later by a test still show, because the page reads them when the sheet opens.
  std::unique_ptr<PageFrame> page = MakeGeneralPage(site);
  ScriptedHost::Expectation& Sheet() { return t.host.ExpectDialog(kPropertySheetTemplate); }
  std::vector<std::string> Calls(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& c : rt.calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
};

// AllowCancel is the inverse of NoEscape, so NoEscape true shows as an unchecked box. ReportPick
// is a zero-based row: 2 is Many. Apply being disabled shows that filling the controls does not
// count as a change.
TEST_F(GeneralPageTest, ShowsTheControlsValues) {
  Put("DataSource", Variant::Bstr("Sales"));
  Put("DisplayStatus", Variant::Bool(false));
  Put("NoEscape", Variant::Bool(true));
  Put("ReportPick", Variant::I2(2));
  Sheet()
      .Check([](const Dialog& s) {
        const Dialog& d = *PropertySheet::Of(s)->ActivePage();
        EXPECT_EQ(d.Child(kDataSource)->text(), "Sales");
        EXPECT_EQ(d.Child(kDisplayStatus)->check(), BST_UNCHECKED);
        EXPECT_FALSE(d.Child(kAllowCancel)->enabled()) << "no status, no cancel";
        EXPECT_EQ(d.Child(kAllowCancel)->check(), BST_UNCHECKED) << "NoEscape is inverted";
        EXPECT_EQ(Items(d, kReportPick), (std::vector<std::string>{"None", "One", "Many"}));
        EXPECT_EQ(d.Child(kReportPick)->text(), "Many");
        EXPECT_FALSE(s.Child(kSheetApply)->enabled());
      })
      .Click(IDCANCEL);
  EXPECT_EQ(RunSheet(*page), IDCANCEL);
}

// NoEscape starts true, so the box starts unchecked; the first click checks it and Apply writes
// false, the second unchecks it and OK writes true. The page must therefore go on noticing changes
// after an Apply.
TEST_F(GeneralPageTest, ApplyWritesOnlyChangedControlsAndInvertsCancel) {
  Put("DisplayStatus", Variant::Bool(true));
  Put("NoEscape", Variant::Bool(true));
  Sheet()
      .Do([this](Dialog& s) {
        Dialog& d = PageOf(s);
        // Changed behind the page: a control the user leaves alone must not overwrite it.
        Put("DataSource", Variant::Bstr("Behind"));
        d.Click(kAllowCancel);
        d.Select(kReportPick, 1);
      })
      .Check([](const Dialog& s) { EXPECT_TRUE(s.Child(kSheetApply)->enabled()); })
      .Click(kSheetApply)
      .Do([this](Dialog& s) {
        EXPECT_FALSE(Get("NoEscape").boolean()) << "checked: the user may cancel";
        EXPECT_EQ(Get("ReportPick").i2(), 1);
        EXPECT_EQ(Text("DataSource"), "Behind");
        PageOf(s).Click(kAllowCancel);
      })
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  EXPECT_TRUE(Get("NoEscape").boolean());
}

TEST_F(GeneralPageTest, ClearingDisplayStatusDisablesCancel) {
  Put("DisplayStatus", Variant::Bool(true));
  Sheet()
      .Do([](Dialog& s) { PageOf(s).Click(kDisplayStatus); })
      .Check([](const Dialog& s) { EXPECT_FALSE(PropertySheet::Of(s)->ActivePage()->Child(kAllowCancel)->enabled()); })
      .Do([](Dialog& s) { PageOf(s).Click(kDisplayStatus); })
      .Check([](const Dialog& s) { EXPECT_TRUE(PropertySheet::Of(s)->ActivePage()->Child(kAllowCancel)->enabled()); })
      .Click(IDCANCEL);
  RunSheet(*page);
}

// 33 characters are one over the limit and 32 are accepted. The first OK is refused with a message
// and focus is on the field; the second closes the sheet.
TEST_F(GeneralPageTest, ADataSourceLongerThan32IsRefusedAndThePageStaysOpen) {
  Sheet()
      .Do([](Dialog& s) { PageOf(s).Type(kDataSource, std::string(33, 'D')); })
      .Click(IDOK)
      .Check([](const Dialog& s) {
        EXPECT_FALSE(s.ended());
        EXPECT_EQ(PropertySheet::Of(s)->ActivePage()->focus()->id(), kDataSource);
      })
      .Do([](Dialog& s) { PageOf(s).Type(kDataSource, std::string(32, 'D')); })
      .Click(IDOK);
  t.host.ExpectMessageBox(kMessageTitle).Answer(IDOK).CheckBox([](const MessageBoxCall& m) {
    EXPECT_EQ(m.text, "Please enter no more than 32 characters.");
  });
  EXPECT_EQ(RunSheet(*page), IDOK);
  EXPECT_EQ(Text("DataSource"), std::string(32, 'D'));
}

// The fake returns 7 + 0 = 7. The chooser gets an empty library although the control holds
// /old/OLD.RP6, and the 33-byte data-source buffer has room for 32 characters and the terminator.
// The handle stays open while the sheet is up and is ended once after OK.
TEST_F(GeneralPageTest, AChosenReportIsWrittenLibraryFirstAndItsHandleEndedOnApply) {
  Put("ReportLibrary", Variant::Bstr("/old/OLD.RP6"));
  rt.report = FakeRuntime::Ok(7);
  rt.report.lib = "/lib/SALES.RP6";
  rt.report.name = "Monthly";
  rt.report.ds = "SalesDb";
  Sheet()
      .Do([](Dialog& s) { PageOf(s).Click(kChooseReport); })
      .Check([this](const Dialog& s) {
        const Dialog& d = *PropertySheet::Of(s)->ActivePage();
        EXPECT_EQ(d.Child(kReportName)->text(), "Monthly");
        EXPECT_EQ(d.Child(kDataSource)->text(), "SalesDb");
        EXPECT_TRUE(s.Child(kSheetApply)->enabled());
        EXPECT_TRUE(rt.ended.empty()) << "the page keeps its handle";
      })
      .Click(IDOK);
  // Drops whatever the Put above may have caused, so that front() belongs to the apply.
  bridge.calls.clear();
  EXPECT_EQ(RunSheet(*page), IDOK);
  EXPECT_EQ(Calls("chooseReport"),
            (std::vector<std::string>{"chooseReport K&V Control lib=/261 name=/261 user=<null> "
                                      "pw=<null> ds=/33"}));
  EXPECT_EQ(Text("ReportLibrary"), "/lib/SALES.RP6");
  EXPECT_EQ(Text("ReportName"), "Monthly");
  EXPECT_EQ(Text("DataSource"), "SalesDb");
  ASSERT_FALSE(bridge.calls.empty());
  // The bridge notes the library and name held at each gather. With the name written first, a
  // gather could run with Monthly still paired with /old/OLD.RP6.
  EXPECT_EQ(bridge.calls.front(), "gather /lib/SALES.RP6|Monthly") << "the library came first";
  EXPECT_EQ(rt.ended, (std::vector<int32_t>{7}));
}

// The letter from getErrorInfo decides: C stays silent, R shows the text with the hand icon. The
// page has to ask in both cases, with handle 0 because no report was opened.
TEST_F(GeneralPageTest, ChooserFailuresShowTheRuntimesMessageUnlessCancelled) {
  struct Case {
    const char* what;
    uint32_t letter;
    bool shown;
  };
  for (const Case& c : {Case{"cancelled", 'C', false}, Case{"failed", 'R', true}}) {
    SCOPED_TRACE(c.what);
    rt.report = FakeRuntime::Failed("The library is damaged", c.letter);
    Sheet().Do([](Dialog& s) { PageOf(s).Click(kChooseReport); }).Click(IDCANCEL);
    if (c.shown)
      t.host.ExpectMessageBox(kChooseReportFailed).Answer(IDOK).CheckBox([](const MessageBoxCall& m) {
        EXPECT_EQ(m.text, "The library is damaged");
        EXPECT_EQ(m.type & 0xF0u, MB_ICONHAND);
      });
    // The host's list grows over both passes, so the difference tells whether this one showed a
    // box.
    const size_t before = t.host.boxes().size();
    RunSheet(*page);
    EXPECT_EQ(t.host.boxes().size() - before, c.shown ? 1u : 0u);
    EXPECT_EQ(Calls("getErrorInfo").back(), "getErrorInfo 0/201");
  }
}

// The first run has no report name, so the page refuses without calling chooseReport. In the
// second run each click opens the report again, giving 3 + 0 = 3 and 3 + 1 = 4. The second chooser
// call starts from Second, the first one's result, and Cancel still ends handle 4.
TEST_F(GeneralPageTest, DataSourceNeedsAReportAndTheNewHandleReplacesTheOld) {
  Sheet().Do([](Dialog& s) { PageOf(s).Click(kChooseDataSource); }).Click(IDCANCEL);
  t.host.ExpectMessageBox(kChooseDataSourceFailed).Answer(IDOK).CheckBox([](const MessageBoxCall& m) {
    EXPECT_EQ(m.text, kNoReport);
  });
  RunSheet(*page);
  EXPECT_TRUE(Calls("chooseReport").empty());

  Put("ReportLibrary", Variant::Bstr("/lib/A.RP6"));
  Put("DataSource", Variant::Bstr("First"));
  rt.report = FakeRuntime::Ok(3);
  rt.dataSource = FakeRuntime::Ok(1);
  rt.dataSource.ds = "Second";
  Sheet()
      .Do([](Dialog& s) {
        Dialog& d = PageOf(s);
        d.Type(kReportName, "Typed");
        d.Click(kChooseDataSource);
        d.Click(kChooseDataSource);
      })
      .Check([](const Dialog& s) {
        EXPECT_EQ(PropertySheet::Of(s)->ActivePage()->Child(kDataSource)->text(), "Second");
      })
      .Click(IDCANCEL);
  RunSheet(*page);
  // Here chooseReport serves to open the report: the library comes from the control, the name from
  // the edit box, and the null data-source buffer has size 0.
  EXPECT_EQ(Calls("chooseReport").front(),
            "chooseReport K&V Control lib=/lib/A.RP6/261 name=Typed/261 user=<null> pw=<null> "
            "ds=<null>/0");
  EXPECT_EQ(Calls("chooseDataSource"),
            (std::vector<std::string>{"chooseDataSource 3 First/33", "chooseDataSource 4 Second/33"}));
  EXPECT_EQ(rt.ended, (std::vector<int32_t>{3, 4})) << "replaced, then ended on close";
  EXPECT_EQ(Text("DataSource"), "First") << "cancelled: nothing written";
}

}  // namespace
