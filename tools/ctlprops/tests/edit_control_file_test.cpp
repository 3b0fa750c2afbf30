// ktw-ctlprops over a saved control, its sheet played on a scripted host: an edit applied by OK,
// or by Apply before Cancel, reaches the saved stream, and a cancelled edit leaves it untouched.
#include "tools/ctlprops/edit_control_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "automation/create_object.h"
#include "automation/dispatch.h"
#include "control/pages/pages.h"
#include "platform/fsutil.h"
#include "testing/fresh_root.h"
#include "testing/product_programs.h"
#include "ui/property_sheet.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::tools {
namespace {

namespace ac = automation;
namespace fs = std::filesystem;
namespace pg = control::pages;
using ui::Dialog;

const fs::path kProductDir = KTW_PRODUCT_DIR;
const std::vector<fs::path> kDirs = {kProductDir};

// A settings root of the test's own with the control registered in it.
struct RegisteredRoot : ktw::testing::FreshRoot {
  RegisteredRoot() : FreshRoot("ctl") { EXPECT_EQ(ktw::testing::RegisterControl(kProductDir), 0); }
};

// One edit: the sheet page it is made on, the edit box, the text typed, and the property the
// page writes it to.
struct Edit {
  const char* what;
  int page;
  int box;
  const char* text;
  const char* property;
};

// Page numbers in the sheet's order.
constexpr int kGeneralPage = 0, kFilterPage = 4, kDatabasePage = 9;

const Edit kEdits[] = {
    {"General data source", kGeneralPage, pg::general::kDataSource, "Sales", "DataSource"},
    {"Filter where", kFilterPage, pg::filter::kWhere, "AMOUNT > 10", "Where"},
    {"Database master table", kDatabasePage, pg::database::kMasterTable, "ORDERS", "MasterTable"},
};

// How the sheet is left after the edit.
enum class Ending { Ok, ApplyThenCancel, Cancel };

struct EditControlFileTest : ::testing::Test {
  RegisteredRoot root;
  fs::path file = root.dir() / "report.ctl";

  // A saved control made the way the tool makes one: a new control, the sheet left with OK.
  void SaveNewControl() {
    std::error_code ec;
    fs::remove(file, ec);
    ui::TestHost t;
    t.host.ExpectDialog(ui::kPropertySheetTemplate).Click(ui::IDOK);
    std::string error;
    ASSERT_EQ(EditControlFile(file, kDirs, &error), EditOutcome::Saved) << error;
  }

  EditOutcome RunEdit(const Edit& e, Ending ending) {
    ui::TestHost t;
    auto& sheet = t.host.ExpectDialog(ui::kPropertySheetTemplate);
    if (e.page != kGeneralPage) sheet.Select(ui::kSheetTab, e.page);
    sheet.Do([&e](Dialog& s) { ui::PropertySheet::Of(s)->ActivePage()->Type(e.box, e.text); });
    switch (ending) {
      case Ending::Ok:
        sheet.Click(ui::IDOK);
        break;
      case Ending::ApplyThenCancel:
        sheet.Click(ui::kSheetApply).Click(ui::IDCANCEL);
        break;
      case Ending::Cancel:
        sheet.Click(ui::IDCANCEL);
        break;
    }
    std::string error;
    const EditOutcome out = EditControlFile(file, kDirs, &error);
    EXPECT_NE(out, EditOutcome::Failed) << error;
    return out;
  }

  // The property as a control loaded from the file sees it.
  std::string SavedText(const char* property) {
    ac::ObjectHandle object;
    std::string why;
    EXPECT_EQ(ac::CreateObject("VELUMINA.ReportControl.1", kDirs, &object, &why), ac::S_OK) << why;
    if (!object.control()) return "(no control)";
    std::error_code ec;
    const std::optional<std::string> bytes = platform::ReadWholeFile(file, ec);
    EXPECT_TRUE(bytes) << ec.message();
    if (!bytes) return "(no file)";
    const std::vector<uint8_t> stream(bytes->begin(), bytes->end());
    EXPECT_EQ(object.control()->Load(stream), ac::S_OK);
    ac::DISPID id = 0;
    EXPECT_EQ(object.dispatch()->GetIDOfName(property, &id), ac::S_OK) << property;
    ac::Variant v;
    ac::ExcepInfo e;
    EXPECT_EQ(object.dispatch()->Invoke(id, ac::InvokeKind::PropertyGet, {}, &v, &e), ac::S_OK);
    return v.bstr();
  }

  std::string FileBytes() {
    std::error_code ec;
    return platform::ReadWholeFile(file, ec).value_or("(no file)");
  }
};

TEST_F(EditControlFileTest, AnAppliedEditReachesTheSavedStream) {
  for (const Ending ending : {Ending::Ok, Ending::ApplyThenCancel}) {
    for (const Edit& e : kEdits) {
      SCOPED_TRACE(std::string(e.what) + (ending == Ending::Ok ? ", OK" : ", Apply then Cancel"));
      SaveNewControl();
      ASSERT_NE(SavedText(e.property), e.text);
      EXPECT_EQ(RunEdit(e, ending), EditOutcome::Saved);
      EXPECT_EQ(SavedText(e.property), e.text);
    }
  }
}

TEST_F(EditControlFileTest, ACancelledEditLeavesTheStreamByteForByte) {
  for (const Edit& e : kEdits) {
    SCOPED_TRACE(e.what);
    SaveNewControl();
    const std::string before = FileBytes();
    EXPECT_EQ(RunEdit(e, Ending::Cancel), EditOutcome::Unchanged);
    EXPECT_EQ(FileBytes(), before);
  }
}

TEST_F(EditControlFileTest, ANewControlCancelledWritesNoFile) {
  ui::TestHost t;
  t.host.ExpectDialog(ui::kPropertySheetTemplate).Click(ui::IDCANCEL);
  std::string error;
  EXPECT_EQ(EditControlFile(file, kDirs, &error), EditOutcome::Unchanged) << error;
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace ktw::tools
