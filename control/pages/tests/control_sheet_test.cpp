// The properties verb with the pages' sheet installed: the twelve pages in the control's
// order, OK as S_OK and Cancel as S_FALSE, and an applied page reaching the control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/host_site.h"
#include "control/object/property_sheet_seam.h"
#include "page_fixture.h"

namespace {

using namespace ktw::control;
using namespace ktw::control::pages;
using namespace ktw::control::pages::testing;
using namespace ktw::ui;
namespace ac = ktw::automation;

// Opens the properties verb on a control through a scripted host and checks the tabs, the verb's
// result and the values written. The fixture installs the pages' sheet for each test. That sheet
// holds a reference to rt.api, so the destructor takes it out again before the base fixture is
// torn down.
struct ControlSheetTest : PageTest {
  ControlSheetTest() { InstallControlPropertySheet(rt.api); }
  ~ControlSheetTest() override { InstallPropertySheet(nullptr); }
};

TEST_F(ControlSheetTest, TheVerbShowsTheTwelvePagesInTheControlsOrder) {
  t.host.ExpectDialog(kPropertySheetTemplate)
      .Check([](const Dialog& s) {
        EXPECT_EQ(s.Child(kSheetTab)->parts,
                  (std::vector<std::string>{"General", "PrintTo", "Printer", "Preview Window",
                                            "Filter", "User-SQL", "Sort", "Group", "Joins",
                                            "Database", "Defaults", "Parameters"}));
      })
      .Click(IDCANCEL);
  EXPECT_EQ(ctl->DoVerb(ac::OLEIVERB_PROPERTIES), ac::S_FALSE);
  // Only the length is compared here; the order is checked through the tab captions above.
  EXPECT_EQ(CKvocxCtrl::PropertyPages().size(), 12u);
}

// Tab 9 counts from 0 and is the Database page. The General page is no longer on show when OK is
// clicked, so its value must be applied from a page that is not active.
TEST_F(ControlSheetTest, OkAppliesEveryChangedPage) {
  t.host.ExpectDialog(kPropertySheetTemplate)
      .Do([](Dialog& s) { PageOf(s).Type(general::kDataSource, "Sales"); })
      .Select(kSheetTab, 9)
      .Do([](Dialog& s) { PageOf(s).Type(database::kMasterTable, "ORDERS"); })
      .Click(IDOK);
  EXPECT_EQ(ctl->DoVerb(ac::OLEIVERB_PROPERTIES), ac::S_OK);
  EXPECT_EQ(Text("DataSource"), "Sales");
  EXPECT_EQ(Text("MasterTable"), "ORDERS");
  EXPECT_EQ(ctl->IsDirty(), ac::S_OK);
}

}  // namespace
