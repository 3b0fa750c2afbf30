// The property sheet through the scripted host: pages made from their templates when first
// shown, the Apply button following the pages' changed state, a refused apply keeping the
// sheet open on the refusing page, Cancel applying nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/modal.h"
#include "ui/property_sheet.h"
#include "ui/testing/scripted_gtest.h"

using namespace ktw::ui;

namespace {

// Each test scripts the input for a sheet, then calls Run, which plays that script and returns the
// button that closed it. Two recording pages write their events to one shared log, so the order
// across pages can be checked as well as the order within one. Checks inside the script see the
// sheet while it is open; the log and the result are examined after Run returns.
constexpr int kValue = 200;
constexpr int kFlag = 201;

const TemplateRegistrar kFirstPage{
    {"SHEET_PAGE_A", "", {0, 0, 250, 110}, {{kValue, WindowClass::Edit, "", {5, 5, 80, 12}}}}};
const TemplateRegistrar kSecondPage{{"SHEET_PAGE_B",
                                     "",
                                     {0, 0, 250, 110},
                                     {{kFlag, WindowClass::CheckBox, "&Flag", {5, 5, 80, 10}}}}};

// A page that records its events and marks itself changed on any edit or click.
class RecordingPage : public PropertyPage {
 public:
  RecordingPage(std::string tmpl, std::string caption, std::vector<std::string>& log)
      : PropertyPage(std::move(tmpl), std::move(caption)), log_(log) {}
  bool OnInit(Dialog&) override {
    log_.push_back(caption() + " init");
    return false;
  }
  void OnShow(Dialog&) override { log_.push_back(caption() + " show"); }
  // The id and code are ignored, so typing in the edit and clicking the check box both mark the
  // page changed.
  bool OnCommand(Dialog&, int, int) override {
    SetModified();
    return true;
  }
  bool OnApply(Dialog&) override {
    // Logged before the answer is given, so a refused apply leaves an entry too.
    log_.push_back(caption() + " apply");
    return !refuse;
  }
  void OnDestroy(Dialog&) override { log_.push_back(caption() + " destroy"); }
  bool refuse = false;

 private:
  // A reference to the fixture's log, which must outlive the page.
  std::vector<std::string>& log_;
};

// Member order matters: the pages bind to log and the sheet takes the pages' addresses, so each is
// declared after what it uses and destroyed before it.
struct SheetFixture : ::testing::Test {
  TestHost t;
  std::vector<std::string> log;
  RecordingPage a{"SHEET_PAGE_A", "First", log};
  RecordingPage b{"SHEET_PAGE_B", "Second", log};
  PropertySheet sheet{"Things", {&a, &b}};
};

// Page(i) is null until that page has first been shown, so a script must select the tab before
// using this for the second page.
Dialog& PageOf(Dialog& sheet, int i) { return *PropertySheet::Of(sheet)->Page(i); }

TEST_F(SheetFixture, PagesAreMadeWhenFirstShownAndShownAgainEachTime) {
  t.host.ExpectDialog(kPropertySheetTemplate)
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.text(), "Things");
        EXPECT_EQ(d.Child(kSheetTab)->parts, (std::vector<std::string>{"First", "Second"}));
        EXPECT_EQ(PropertySheet::Of(d)->Page(1), nullptr);
        EXPECT_FALSE(d.Child(kSheetApply)->enabled());
      })
      .Select(kSheetTab, 1)
      .Select(kSheetTab, 0)
      .Check([](const Dialog& d) {
        EXPECT_TRUE(PropertySheet::Of(d)->Page(0)->visible());
        EXPECT_FALSE(PropertySheet::Of(d)->Page(1)->visible());
      })
      .Click(IDCANCEL);
  EXPECT_EQ(sheet.Run(nullptr), IDCANCEL);
  // Returning to the first tab adds a show but no second init. Both page dialogs are destroyed
  // when the sheet closes, in page order.
  EXPECT_EQ(log, (std::vector<std::string>{"First init", "First show", "Second init", "Second show",
                                           "First show", "First destroy", "Second destroy"}));
}

TEST_F(SheetFixture, ApplyIsOfferedWhileAPageHasChangesAndClearsThem) {
  t.host.ExpectDialog(kPropertySheetTemplate)
      .Do([](Dialog& d) { PageOf(d, 0).Type(kValue, "x"); })
      .Check([](const Dialog& d) { EXPECT_TRUE(d.Child(kSheetApply)->enabled()); })
      .Click(kSheetApply)
      .Check([](const Dialog& d) { EXPECT_FALSE(d.Child(kSheetApply)->enabled()); })
      .Click(IDCANCEL);
  EXPECT_EQ(sheet.Run(nullptr), IDCANCEL);
  // Entries 0 and 1 are the first page's init and show, which puts the apply at index 2.
  EXPECT_EQ(log[2], "First apply");
  EXPECT_FALSE(a.modified());
}

TEST_F(SheetFixture, ARefusedApplyKeepsTheSheetOpenOnThatPage) {
  // Both pages are changed and the second is active when OK is clicked. The first page's refusal
  // stops the apply there and brings tab 0 back, with the changes still pending. The script then
  // lifts the refusal and clicks OK again, which applies both pages and closes the sheet.
  a.refuse = true;
  t.host.ExpectDialog(kPropertySheetTemplate)
      .Do([](Dialog& d) { PageOf(d, 0).Type(kValue, "bad"); })
      .Select(kSheetTab, 1)
      .Do([](Dialog& d) { PageOf(d, 1).Click(kFlag); })
      .Click(IDOK)
      .Check([](const Dialog& d) {
        EXPECT_FALSE(d.ended());
        EXPECT_EQ(PropertySheet::Of(d)->active(), 0);
        EXPECT_TRUE(d.Child(kSheetApply)->enabled());
      })
      .Do([this](Dialog&) { a.refuse = false; })
      .Click(IDOK);
  EXPECT_EQ(sheet.Run(nullptr), IDOK);
  // The second page is not applied while the first refuses; both are once it accepts.
  std::vector<std::string> applies;
  // Three applies are expected: one refused by the first page, then one accepted by each page.
  for (const auto& e : log)
    if (e.find("apply") != std::string::npos) applies.push_back(e);
  EXPECT_EQ(applies, (std::vector<std::string>{"First apply", "First apply", "Second apply"}));
}

// The page objects are reused while their dialogs are not: page 1 is null again at the start of
// the second run, and the whole init-to-destroy sequence repeats.
TEST_F(SheetFixture, ASheetRunAgainMakesItsPagesAnew) {
  for (int run = 0; run < 2; ++run) {
    t.host.ExpectDialog(kPropertySheetTemplate)
        .Check([](const Dialog& d) { EXPECT_EQ(PropertySheet::Of(d)->Page(1), nullptr); })
        .Select(kSheetTab, 1)
        .Click(IDCANCEL);
    EXPECT_EQ(sheet.Run(nullptr), IDCANCEL);
  }
  const std::vector<std::string> once{"First init",    "First show",     "Second init",
                                      "Second show",   "First destroy", "Second destroy"};
  std::vector<std::string> twice = once;
  // The range comes from the separate vector because insert may not take iterators into the vector
  // it is growing.
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(log, twice);
}

TEST_F(SheetFixture, CancelAppliesNothing) {
  t.host.ExpectDialog(kPropertySheetTemplate)
      .Do([](Dialog& d) { PageOf(d, 0).Type(kValue, "x"); })
      .Click(IDCANCEL);
  EXPECT_EQ(sheet.Run(nullptr), IDCANCEL);
  // The edit has marked the first page changed, so an apply on Cancel would show up here.
  for (const auto& e : log) EXPECT_EQ(e.find("apply"), std::string::npos) << e;
}

}  // namespace
