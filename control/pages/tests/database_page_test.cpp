// The Database page through the scripted host: the master-table chooser and its messages, the
// memo file through the open dialog over a temporary folder, and the filter lists the
// choosers take.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/pages/choosers.h"
#include "page_fixture.h"
#include "platform/paths.h"
#include "runtime/dialogs/directory.h"
#include "runtime/dialogs/file_dialog.h"

namespace {

using namespace ktw::control::pages;
using namespace ktw::control::pages::testing;
using namespace ktw::ui;
using ktw::automation::Variant;
using namespace database;
namespace fs = std::filesystem;

// Runs the Database page in a sheet against a scripted host and a fake runtime that records its
// calls as text. Tests set the fake's answers and the dialogs to expect, and then RunSheet plays
// them, so an expectation must be in place before the sheet runs. The checks cover property
// values, recorded calls, messages and rt.ended, the handles given back. The fixture names a
// report, as the table chooser refuses to start without one.
struct DatabasePageTest : PageTest {
  std::unique_ptr<PageFrame> page = MakeDatabasePage(site);
  DatabasePageTest() {
    Put("ReportLibrary", Variant::Bstr("/lib/A.RP6"));
    Put("ReportName", Variant::Bstr("Monthly"));
  }
  ScriptedHost::Expectation& ClickInSheet(int id) {
    return t.host.ExpectDialog(kPropertySheetTemplate).Do([id](Dialog& s) { PageOf(s).Click(id); });
  }
  std::vector<std::string> Calls(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& c : rt.calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
};

// The report opens as handle 5, its own table CUSTOMERS is fetched because the edit box is empty,
// and the chooser starts there and returns ORDERS. The property is written through OK, and handle
// 5 is ended once.
TEST_F(DatabasePageTest, TheChosenTableStartsFromTheReportsOwnAndIsWrittenOnApply) {
  rt.report = FakeRuntime::Ok(5);
  rt.masterTable = "CUSTOMERS";
  rt.table = FakeRuntime::Ok(1);
  rt.table.table = "ORDERS";
  ClickInSheet(kChooseTable)
      .Check([](const Dialog& s) {
        EXPECT_EQ(PropertySheet::Of(s)->ActivePage()->Child(kMasterTable)->text(), "ORDERS");
        EXPECT_TRUE(s.Child(kSheetApply)->enabled());
      })
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  EXPECT_EQ(Text("MasterTable"), "ORDERS");
  EXPECT_EQ(Calls("chooseReport"),
            (std::vector<std::string>{"chooseReport K&V Control lib=/lib/A.RP6/261 name=Monthly/261 "
                                      "user=<null> pw=<null> ds=<null>/0"}));
  EXPECT_EQ(Calls("getMasterTableName"), (std::vector<std::string>{"getMasterTableName 5/255"}));
  EXPECT_EQ(Calls("chooseTable"),
            (std::vector<std::string>{"chooseTable 5 CUSTOMERS/256 ds/33 user=<null> pw=<null>"}));
  EXPECT_EQ(rt.ended, (std::vector<int32_t>{5}));
}

// Text in the edit box takes the place of the report's table, so that name is not asked for.
// Cancelling the chooser gives no message, but the handle is still ended.
TEST_F(DatabasePageTest, ATypedTableIsTheChoosersStart) {
  rt.report = FakeRuntime::Ok(5);
  rt.table = FakeRuntime::Failed("", 'C');
  t.host.ExpectDialog(kPropertySheetTemplate)
      .Do([](Dialog& s) {
        PageOf(s).Type(kMasterTable, "TYPED");
        PageOf(s).Click(kChooseTable);
      })
      .Click(IDCANCEL);
  RunSheet(*page);
  EXPECT_TRUE(Calls("getMasterTableName").empty());
  EXPECT_EQ(Calls("chooseTable").front().substr(0, 24), "chooseTable 5 TYPED/256 ");
  EXPECT_EQ(t.host.boxes().size(), 0u) << "cancelled: no message";
  EXPECT_EQ(rt.ended, (std::vector<int32_t>{5}));
}

TEST_F(DatabasePageTest, FailuresCarryTheirSuffixesWithinTheBuffer) {
  struct Case {
    const char* what;
    bool opens;
    std::string error;
    std::string want;
  };
  // At 300 characters the message alone fills the 255 that fit, so nothing of the suffix is left.
  const std::string longError(300, 'e');
  const Case cases[] = {
      {"no handle", false, "Library missing", "Library missing ; While obtaining a report handle"},
      {"chooser failed", true, "No tables", "No tables ; While choosing a Master Table"},
      {"long message cut", true, longError, std::string(255, 'e')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rt.report = c.opens ? FakeRuntime::Ok(6) : FakeRuntime::Failed(c.error, 'R');
    rt.table = FakeRuntime::Failed(c.error, 'R');
    ClickInSheet(kChooseTable).Click(IDCANCEL);
    t.host.ExpectMessageBox(kMessageTitle).Answer(IDOK).CheckBox([&](const MessageBoxCall& m) {
      EXPECT_EQ(m.text, c.want);
    });
    RunSheet(*page);
  }
  // Three cases but two handles: the first case never gets one, so there is nothing to end.
  EXPECT_EQ(rt.ended, (std::vector<int32_t>{6, 7}));
}

// An empty report name stops the chooser before the runtime is called at all.
TEST_F(DatabasePageTest, NoReportNoChooser) {
  Put("ReportName", Variant::Bstr(""));
  ClickInSheet(kChooseTable).Click(IDCANCEL);
  t.host.ExpectMessageBox(kChooseMasterTableFailed).Answer(IDOK).CheckBox([](const MessageBoxCall& m) {
    EXPECT_EQ(m.text, kNoReport);
  });
  RunSheet(*page);
  EXPECT_TRUE(rt.calls.empty());
}

TEST_F(DatabasePageTest, TheMemoFileIsChosenWithoutADefaultExtension) {
  char tmpl[] = "/tmp/ktw-memo-page-XXXXXX";  // tests run side by side
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  std::ofstream(dir / "notes.txt") << "x";
  const std::string sysDir = ktw::platform::PathMapper::ToSystem(dir);
  Put("MemoFileName", Variant::Bstr(sysDir + "/start.txt"));
  // The file dialog opens inside the click on the chooser button, so the sheet's own OK is played
  // after it has closed.
  ClickInSheet(kChooseMemo).Click(IDOK);
  t.host.ExpectDialog(ktw::dialogs::kFileDialogTemplate)
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.text(), "Select Memo File");
        EXPECT_TRUE(d.Child(ktw::dialogs::kFileDialogHelp)->visible());
      })
      .Type(ktw::dialogs::kFileNameEdit, sysDir + "/memo")
      .Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  const std::string memo = Text("MemoFileName");
  // The name typed without an extension must come back as just memo; both checks map the stored
  // path back to a host path first.
  EXPECT_EQ(fs::path(ktw::platform::HostPath(memo)).filename(), "memo") << memo;
  EXPECT_EQ(fs::path(ktw::platform::HostPath(memo)).parent_path(), dir) << memo;
  fs::remove_all(dir);
}

// OK with 261 characters brings a message and keeps the sheet open, and Cancel then leaves the
// property empty.
TEST_F(DatabasePageTest, ATableLongerThan260IsRefused) {
  t.host.ExpectDialog(kPropertySheetTemplate)
      .Do([](Dialog& s) { PageOf(s).Type(kMasterTable, std::string(261, 'T')); })
      .Click(IDOK)
      .Check([](const Dialog& s) { EXPECT_FALSE(s.ended()); })
      .Click(IDCANCEL);
  t.host.ExpectMessageBox(kMessageTitle).Answer(IDOK);
  EXPECT_EQ(RunSheet(*page), IDCANCEL);
  EXPECT_EQ(Text("MasterTable"), "");
}

TEST(MakeFilterList, EndsInTwoNulsEvenWhenCut) {
  struct Case {
    std::string text;
    size_t size;
    std::string want;
  };
  // The lengths are given because a literal would otherwise end at its first NUL. In the second
  // case A, NUL, *.a and NUL take six of the 8 places and the last two must be NUL, so the B
  // filter is lost. In the third, six characters and one more NUL fit 7 exactly.
  const Case cases[] = {
      {"All (*.*)|*.*|", 260, std::string("All (*.*)\0*.*\0\0", 15)},
      {"A|*.a|B|*.b|", 8, std::string("A\0*.a\0\0\0", 8)},
      {"A|*.a|", 7, std::string("A\0*.a\0\0", 7)},
      {"", 10, std::string(2, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string list = MakeFilterList(c.text, c.size);
    EXPECT_EQ(list, c.want);
    EXPECT_LE(list.size(), c.size);
  }
}

}  // namespace
