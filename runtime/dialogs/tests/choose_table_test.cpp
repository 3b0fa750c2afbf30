// The table dialogs over real SQLite data sources, driven through the scripted host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/failure.h"
#include "runtime/datasource/testing/datasource_fixture.h"
#include "runtime/datasource/testing/filing.h"
#include "runtime/dialogs/data_source_list.h"
#include "runtime/dialogs/list_tables.h"
#include "runtime/dialogs/no_tables.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::rt::testing {
namespace {

using namespace ktw::ui;

// Runs ChooseTableWork over SQLite sources while scripts queued on t_.host answer its dialogs. Use
// makes a source the current one, Exec puts tables into it, and Choose sends the work through
// FileThrough, which turns a failure into 0 and an entry in recorded_. The dialogs run inside
// Choose, so their scripts must be queued before it is called. Sources configured during a test
// are noted in added_, and TearDown removes them while the base fixture is still up.
class TableDialogTest : public DataSourceTest {
 protected:
  void SetUp() override {
    DataSourceTest::SetUp();
    // Entries read as letter, space, message, for example "C User canceled". The lambda holds
    // this, so it must not be called once the fixture is gone.
    record_ = [this](ErrorLetter letter, const std::string& m) {
      recorded_.push_back(std::string(1, ktw::rt::LetterChar(letter)) + " " + m);
    };
  }
  void TearDown() override {
    for (const std::string& n : added_) sandbox_.RemoveSource(n);
    DataSourceTest::TearDown();
  }
  void Use(const std::string& dsn) {
    UseSqlite(dsn);
    added_.push_back(dsn);
  }
  // The size is passed separately from the buffer, so a test can claim fewer bytes than it owns,
  // or none, or pass a null table.
  int Choose(char* table, int32_t size) {
    return FileThrough(record_, ChooseTableWork(ds_, nullptr, table, size, nullptr, 0));
  }

  TestHost t_;
  // A test that calls sandbox_.AddSqlite itself must add the name here too, or TearDown leaves the
  // source configured.
  std::vector<std::string> added_;
  std::vector<std::string> recorded_;
  ErrorRecorder record_;
};

TEST_F(TableDialogTest, ListsTheTablesAndReturnsTheChosenOneWithinTheBuffer) {
  Use("TabList");
  Exec("create table customers (id integer)");
  Exec("create table orders (id integer)");
  t_.host.ExpectDialog("LISTTABLES")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.text(), "Master  Table");
        std::vector<std::string> items = Items(d, list_tables::kTableList);
        // Only presence is checked, so the order of the tables is left open.
        EXPECT_NE(std::find(items.begin(), items.end(), "customers"), items.end());
        EXPECT_NE(std::find(items.begin(), items.end(), "orders"), items.end());
        EXPECT_FALSE(d.Child(list_tables::kNoMasterCheck)->visible())
            << "no report without master table here";
        EXPECT_TRUE(d.Child(IDOK)->enabled());
      })
      .SelectText(list_tables::kTableList, "orders")
      .Click(IDOK);
  char table[64] = "";
  EXPECT_EQ(Choose(table, sizeof table), 1);
  EXPECT_STREQ(table, "orders");

  // The requested table is preselected; the result is cut to the caller's buffer.
  t_.host.ExpectDialog("LISTTABLES")
      .Check([](const Dialog& d) {
        const Window* list = d.Child(list_tables::kTableList);
        EXPECT_EQ(list->ItemText(list->cursel()).value_or(""), "customers");
      })
      .Click(IDOK);
  // The buffer is both request and result. Size 5 leaves room for four characters and the
  // terminator, so "customers" comes back as "cust" with the zero at index 4, and index 5 still
  // holds the 'm' of the request. The request itself is read past those 5 bytes, as the full name
  // is preselected.
  std::strcpy(table, "customers");
  EXPECT_EQ(Choose(table, 5), 1);
  EXPECT_STREQ(table, "cust");
  EXPECT_EQ(table[5], 'm') << "wrote past the given size";
}

TEST_F(TableDialogTest, CancelAndArgumentErrorsAreRecorded) {
  Use("TabCancel");
  Exec("create table t1 (id integer)");
  // No dialog is scripted for the two bad calls: arguments are refused before anything is shown.
  // The third call has valid arguments and reaches the dialog.
  EXPECT_EQ(Choose(nullptr, 10), 0);
  char table[32] = "";
  EXPECT_EQ(Choose(table, 0), 0);
  t_.host.ExpectDialog("LISTTABLES").Click(IDCANCEL);
  EXPECT_EQ(Choose(table, sizeof table), 0);
  EXPECT_EQ(recorded_,
            (std::vector<std::string>{"S Missing table argument", "S Invalid result-buffer size",
                                      "C User canceled"}));
}

// A source without tables brings up NOTABLES in place of the list. Cancelling there also drops the
// connection that was active on entry, and the caller sees one cancel entry, not one for each
// dialog involved.
TEST_F(TableDialogTest, NoTablesCancelledEndsAsCancelAndLeavesNothingActive) {
  Use("TabEmpty");
  t_.host.ExpectDialog("NOTABLES")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.Child(no_tables::kDataSourceText)->text(), "TabEmpty");
        EXPECT_NE(d.Child(no_tables::kConnect), nullptr);
      })
      .Click(IDCANCEL);
  char table[32] = "";
  EXPECT_EQ(Choose(table, sizeof table), 0);
  EXPECT_EQ(recorded_, std::vector<std::string>{"C User canceled"});
  EXPECT_EQ(ds_.DBIactiveConnection(), nullptr);
  EXPECT_EQ(ds_.DBIisConnected("TabEmpty"), 0);
}

TEST_F(TableDialogTest, NoTablesConnectListsTheNewlyActiveSource) {
  sandbox_.AddSqlite("TabOther");
  added_.push_back("TabOther");
  Use("TabFull");
  Exec("create table parts (id integer)");
  // TabFull is released here so that TabNone, which has no tables, is the active source when the
  // chooser starts.
  ds_.DBIsetActive(nullptr);
  ds_.DBIdisconnect("TabFull");
  Use("TabNone");
  // The Connect button reaches CURCONNECT through the dialogs installed here.
  InstallDataSourceDialog(ds_, nullptr);
  // This connects TabFull again without making it active, so the chooser still starts on TabNone
  // and CURCONNECT has TabFull to offer.
  ASSERT_EQ(ds_.DBIconnect("TabFull", false, true), 1) << LastError();
  t_.host.ExpectDialog("NOTABLES").Click(no_tables::kConnect);
  t_.host.ExpectDialog("CURCONNECT").SelectText(cur_connect::kList, "TabFull").Click(IDOK);
  t_.host.ExpectDialog("LISTTABLES")
      .Check([](const Dialog& d) {
        // Seeing just "parts" shows that the tables were read again from the source picked in
        // CURCONNECT.
        EXPECT_EQ(Items(d, list_tables::kTableList), std::vector<std::string>{"parts"});
      })
      .Click(IDOK);
  char table[32] = "";
  EXPECT_EQ(Choose(table, sizeof table), 1);
  EXPECT_STREQ(table, "parts");
}

TEST_F(TableDialogTest, NoTablesConnectAddsASourceThroughCurConnectAndDsList) {
  // Four dialogs deep: LISTTABLES (still in its initialisation, so shown last) -> NOTABLES ->
  // CURCONNECT -> DSLIST.
  sandbox_.AddSqlite("TabAdded");
  added_.push_back("TabAdded");
  Use("TabAdded");
  Exec("create table invoices (id integer)");
  // Unlike the test before, TabAdded stays disconnected, so CURCONNECT can't offer it and the
  // route has to go through Add.
  ds_.DBIsetActive(nullptr);
  ds_.DBIdisconnect("TabAdded");
  Use("TabBare");
  InstallDataSourceDialog(ds_, nullptr);
  t_.host.ExpectDialog("NOTABLES").Click(no_tables::kConnect);
  t_.host.ExpectDialog("CURCONNECT")
      .Check([](const Dialog& d) {
        EXPECT_EQ(Items(d, cur_connect::kList), std::vector<std::string>{"TabBare"});
      })
      .Click(cur_connect::kAdd)
      .Check([](const Dialog& d) {
        // This check runs after the click on Add has returned, so DSLIST has already closed and
        // its new connection must be the selected row.
        const Window* list = d.Child(cur_connect::kList);
        EXPECT_EQ(list->ItemText(list->cursel()).value_or(""), "TabAdded");
      })
      .Click(IDOK);
  t_.host.ExpectDialog("DSLIST")
      .Check([](const Dialog& d) {
        std::vector<std::string> items = Items(d, ds_list::kList);
        EXPECT_EQ(std::find(items.begin(), items.end(), "TabBare"), items.end())
            << "a connected source is not offered again";
      })
      .SelectText(ds_list::kList, "TabAdded")
      .Click(IDOK);
  t_.host.ExpectDialog("LISTTABLES")
      .Check([](const Dialog& d) {
        EXPECT_EQ(Items(d, list_tables::kTableList), std::vector<std::string>{"invoices"});
      })
      .Click(IDOK);
  char table[32] = "";
  EXPECT_EQ(Choose(table, sizeof table), 1);
  EXPECT_STREQ(table, "invoices");
  // Passing through NOTABLES on the way to a chosen table files no failure.
  EXPECT_TRUE(recorded_.empty());
  ASSERT_NE(ds_.DBIactiveConnection(), nullptr);
  EXPECT_EQ(ds_.DBIactiveConnection()->name, "TabAdded");
  EXPECT_EQ(t_.host.shown(), (std::vector<std::string>{"dialog NOTABLES", "dialog CURCONNECT",
                                                       "dialog DSLIST", "dialog LISTTABLES"}));
}

TEST_F(TableDialogTest, ResultNamesTheOwnerOnlyWhenOneIsRemembered) {
  Use("TabCompose");
  TableChooser s(ds_, nullptr);
  struct Case {
    const char* owner;
    const char* table;
    const char* result;
  };
  // An empty owner drops the dot as well, giving "orders"; with "sales" the two are joined as
  // "sales.orders". No dialog is run, since the fields are set directly.
  const Case cases[] = {{"", "orders", "orders"}, {"sales", "orders", "sales.orders"}};
  for (const Case& c : cases) {
    s.owner = c.owner;
    s.table = c.table;
    EXPECT_EQ(s.ComposeResult(), c.result) << c.owner;
  }
}

}  // namespace
}  // namespace ktw::rt::testing
