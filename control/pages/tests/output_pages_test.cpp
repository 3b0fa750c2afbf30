// The PrintTo, Printer, Preview Window and Filter pages through the scripted host: the
// destination mapping both ways, the printer radios and their refusal, the number ranges,
// the filter override kept while off, and the Where box that reaches the control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_fixture.h"

namespace {

using namespace ktw::control::pages;
using namespace ktw::control::pages::testing;
using namespace ktw::ui;
using ktw::automation::Variant;

// Takes the PrintTo, Printer, Filter and Preview pages through a property sheet, checking how
// radio buttons and edit fields turn into control properties and back. Each test sets its starting
// properties, queues the sheet's script and lets RunSheet play it; what was written is then read
// from the control. Refused input keeps the sheet open, so those scripts end with Cancel and
// expect a message box.
struct OutputPageTest : PageTest {
  ScriptedHost::Expectation& Sheet() { return t.host.ExpectDialog(kPropertySheetTemplate); }
  // Const counterpart of PageOf for the Check steps, which receive a const Dialog.
  static const Dialog& Page(const Dialog& s) { return *PropertySheet::Of(s)->ActivePage(); }
};

// Destination 13 shows as the Export radio with HTML in the list. Choosing Printer empties the
// list and writes 2; going back to Export starts at Text rather than the former HTML, and picking
// XBase writes 4.
TEST_F(OutputPageTest, ExportRowsMapToDestinationsBothWays) {
  Put("Destination", Variant::I2(13));
  auto page = MakePrintToPage(site);
  Sheet()
      .Check([](const Dialog& s) {
        EXPECT_EQ(Page(s).Child(print_to::kExport)->check(), BST_CHECKED);
        EXPECT_EQ(Page(s).Child(print_to::kExportList)->text(), "HTML");
      })
      .Do([](Dialog& s) { PageOf(s).Click(print_to::kPrinter); })
      .Check([](const Dialog& s) {
        EXPECT_EQ(Page(s).Child(print_to::kExportList)->cursel(), -1);
        EXPECT_FALSE(Page(s).Child(print_to::kExportList)->enabled());
      })
      .Click(kSheetApply)
      .Do([this](Dialog& s) {
        EXPECT_EQ(Get("Destination").i2(), 2);
        PageOf(s).Click(print_to::kExport);
        EXPECT_EQ(Page(s).Child(print_to::kExportList)->text(), "Text");
        PageOf(s).SelectText(print_to::kExportList, "XBase");
      })
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  EXPECT_EQ(Get("Destination").i2(), 4);
}

// Each pass starts from 13, an export row, so none of the four radios is checked beforehand and
// the code written must come from the click.
TEST_F(OutputPageTest, RadioDestinationsAndTheirCodes) {
  const std::pair<int, int16_t> cases[] = {
      {print_to::kSaved, 0}, {print_to::kPrompt, 6}, {print_to::kPreview, 1}, {print_to::kPrinter, 2}};
  for (auto [radio, code] : cases) {
    SCOPED_TRACE(radio);
    Put("Destination", Variant::I2(13));
    auto page = MakePrintToPage(site);
    Sheet().Do([radio](Dialog& s) { PageOf(s).Click(radio); }).Click(IDOK);
    RunSheet(*page);
    EXPECT_EQ(Get("Destination").i2(), code);
  }
}

// Prompting is stored in the Printer property itself as a question mark, and the port is emptied
// so that lp0 does not stay behind with it. The printer name set beforehand makes the page open
// with the override checked.
TEST_F(OutputPageTest, PromptUserWritesAQuestionMarkAndNoPortByNameAndById) {
  Put("Printer", Variant::Bstr("Office"));
  Put("Port", Variant::Bstr("lp0"));
  auto page = MakePrinterPage(site);
  Sheet()
      .Check([](const Dialog& s) {
        EXPECT_EQ(Page(s).Child(printer::kOverride)->check(), BST_CHECKED);
        EXPECT_EQ(Page(s).Child(printer::kName)->text(), "Office");
      })
      .Do([](Dialog& s) { PageOf(s).Click(printer::kPrompt); })
      .Check([](const Dialog& s) {
        EXPECT_FALSE(Page(s).Child(printer::kName)->enabled());
        EXPECT_EQ(Page(s).Child(printer::kName)->text(), "");
      })
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  EXPECT_EQ(Text("Printer"), "?");
  EXPECT_EQ(Text("Port"), "");
}

// The typed 3 is valid, yet CopiesToPrinter stays 1: the missing name has to be found before
// anything is written, or a refused page would leave the control half changed.
TEST_F(OutputPageTest, AnOverrideWithoutAPrinterNameIsRefusedAndNothingWritten) {
  Put("CopiesToPrinter", Variant::I2(1));
  auto page = MakePrinterPage(site);
  Sheet()
      .Do([](Dialog& s) {
        PageOf(s).Click(printer::kOverride);
        PageOf(s).Type(printer::kCopies, "3");
      })
      .Click(IDOK)
      .Check([](const Dialog& s) { EXPECT_FALSE(s.ended()); })
      .Click(IDCANCEL);
  t.host.ExpectMessageBox(printer::kNoPrinterTitle).Answer(IDOK).CheckBox([](const MessageBoxCall& m) {
    EXPECT_EQ(m.text, printer::kNoPrinterText);
    EXPECT_EQ(m.type & 0xF0u, MB_ICONASTERISK);
  });
  RunSheet(*page);
  EXPECT_EQ(Get("CopiesToPrinter").i2(), 1);
}

TEST_F(OutputPageTest, NumbersOutsideTheirRangesKeepThePageOpen) {
  struct Case {
    int id;
    std::string typed, message;
  };
  // 40000 is above 32767, the largest int16_t, 0 falls below 1, and 1000000000 is one above the
  // nine-digit limit. Text that is no number gets a message without a range.
  const Case cases[] = {
      {printer::kCopies, "40000", "Please enter an integer between 1 and 32767."},
      {printer::kCopies, "0", "Please enter an integer between 1 and 32767."},
      {printer::kStartPage, "x", "Please enter an integer."},
      {printer::kEndPage, "1000000000", "Please enter an integer between 1 and 999999999."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto page = MakePrinterPage(site);
    Sheet()
        .Do([&](Dialog& s) { PageOf(s).Type(c.id, c.typed); })
        .Click(IDOK)
        .Check([](const Dialog& s) { EXPECT_FALSE(s.ended()); })
        .Click(IDCANCEL);
    t.host.ExpectMessageBox(kMessageTitle).Answer(IDOK).CheckBox([&](const MessageBoxCall& m) {
      EXPECT_EQ(m.text, c.message);
    });
    RunSheet(*page);
  }
}

// No report is set, so the page takes handle 9 from getNewReportHandle for the printer chooser and
// ends it afterwards. The 1 in the printer answer just means success. The port comes from the
// chooser, as the script types none.
TEST_F(OutputPageTest, TheChosenPrinterAndPortAreWritten) {
  rt.newHandle = 9;
  rt.printer = FakeRuntime::Ok(1);
  rt.printer.printer = "Laser";
  rt.printer.port = "lp1";
  auto page = MakePrinterPage(site);
  Sheet()
      .Do([](Dialog& s) {
        PageOf(s).Click(printer::kOverride);
        PageOf(s).Click(printer::kChoose);
      })
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  EXPECT_EQ(Text("Printer"), "Laser");
  EXPECT_EQ(Text("Port"), "lp1");
  EXPECT_EQ(rt.ended, (std::vector<int32_t>{9}));
}

// Include 2 is the override. Choosing Use blanks and disables the box, but the page remembers what
// was typed, so Override brings it back and OK writes it.
TEST_F(OutputPageTest, TheFilterOverrideSurvivesSwitchingAwayAndWhereIsWritten) {
  Put("Include", Variant::I2(2));
  Put("Filter", Variant::Bstr("saved"));
  auto page = MakeFilterPage(site);
  Sheet()
      .Check([](const Dialog& s) { EXPECT_EQ(Page(s).Child(filter::kFilter)->text(), "saved"); })
      .Do([](Dialog& s) {
        Dialog& d = PageOf(s);
        d.Type(filter::kFilter, "typed");
        d.Click(filter::kUse);
        EXPECT_FALSE(d.Child(filter::kFilter)->enabled());
        EXPECT_EQ(d.Child(filter::kFilter)->text(), "");
        d.Click(filter::kOverride);
        EXPECT_EQ(d.Child(filter::kFilter)->text(), "typed");
        d.Type(filter::kWhere, "AMOUNT > 5");
      })
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  EXPECT_EQ(Text("Filter"), "typed");
  EXPECT_EQ(Text("Where"), "AMOUNT > 5");

  // A fresh page starts from Include 2 and the stored filter. Ignore must change Include to 1
  // without touching Filter, so the text is still there if the override is chosen again.
  auto again = MakeFilterPage(site);
  Sheet().Do([](Dialog& s) { PageOf(s).Click(filter::kIgnore); }).Click(IDOK);
  RunSheet(*again);
  EXPECT_EQ(Get("Include").i2(), 1);
  EXPECT_EQ(Text("Filter"), "typed") << "left alone without the override";
}

// Border style 0 is the Fixed radio and 1 the Variable one. WindowLeft is shown but not edited,
// and keeps its 12.
TEST_F(OutputPageTest, PreviewWindowExchangesItsValues) {
  Put("WindowBorderStyle", Variant::I2(0));
  Put("WindowLeft", Variant::I2(12));
  auto page = MakePreviewPage(site);
  Sheet()
      .Check([](const Dialog& s) {
        EXPECT_EQ(Page(s).Child(preview::kFixed)->check(), BST_CHECKED);
        EXPECT_EQ(Page(s).Child(preview::kLeft)->text(), "12");
      })
      .Do([](Dialog& s) {
        PageOf(s).Click(preview::kVariable);
        PageOf(s).Type(preview::kTitle, "Sales");
      })
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  EXPECT_EQ(Get("WindowBorderStyle").i2(), 1);
  EXPECT_EQ(Text("WindowTitle"), "Sales");
  EXPECT_EQ(Get("WindowLeft").i2(), 12);
}

}  // namespace
