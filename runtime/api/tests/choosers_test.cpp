// tabChooseTable with the names left out: the data-source and table dialogs ask for them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "outside/qe/testing/odbc_sandbox.h"
#include "runtime/api/testing/frame_fixture.h"
#include "runtime/datasource/datasource.h"
#include "runtime/dialogs/data_source_list.h"
#include "runtime/dialogs/list_tables.h"
#include "ui/testing/scripted_gtest.h"

namespace {

using namespace ktw::rt;
using namespace ktw::ui;
using ktw::qe::testing::OdbcSandbox;

// Runs Export_tabChooseTable against SQLite sources made once for the suite, with the user's
// answers scripted in t_. Each test queues the dialogs it expects before the call, then checks the
// caller's buffers and either the table handle or the error kept under handle 0.
class ChooserExports : public RuntimeFrame {
 protected:
  static void SetUpTestSuite() {
    OdbcSandbox::Shared().AddSqlite("chooser_exports");
    // A second one, so the data-source list is shown rather than taken at once.
    OdbcSandbox::Shared().AddSqlite("chooser_exports_b");
    KvDataSourceState ds;
    // The two calls signal success differently: DBIuseDataSource gives 1, DBIexecSQL gives 0.
    ASSERT_EQ(ds.DBIuseDataSource("chooser_exports"), 1);
    ASSERT_EQ(ds.DBIexecSQL("create table lines (item char(8), qty integer)", nullptr), 0);
    ds.DBIendSQL();
  }
  static void TearDownTestSuite() {
    OdbcSandbox::Shared().RemoveSource("chooser_exports");
    OdbcSandbox::Shared().RemoveSource("chooser_exports_b");
  }
  TestHost t_;
};

TEST_F(ChooserExports, DataSourceAndTableBothAskedAndACancelIsRecorded) {
  t_.host.ExpectDialog("DSLIST").SelectText(ds_list::kList, "chooser_exports").Click(IDOK);
  t_.host.ExpectDialog("LISTTABLES").Click(IDCANCEL);
  char table[32] = "";
  char ds[33] = "";
  EXPECT_EQ(Export_tabChooseTable(table, sizeof table, nullptr, 0, "", "", ds, sizeof ds), 0);
  Error e = TableError(0);
  EXPECT_EQ(e.letter, 'C');
  EXPECT_EQ(e.message, "User canceled");
  // The data source picked in the first dialog stays in the caller's buffer although the call
  // failed at the second.
  EXPECT_STREQ(ds, "chooser_exports");
}

TEST_F(ChooserExports, TableChosenInTheDialogWhenNoneIsGiven) {
  // Only the table dialog is queued, because ds already names its source.
  t_.host.ExpectDialog("LISTTABLES").SelectText(list_tables::kTableList, "lines").Click(IDOK);
  char table[32] = "";
  char ds[33] = "chooser_exports";
  int32_t h = Export_tabChooseTable(table, sizeof table, nullptr, 0, "", "", ds, sizeof ds);
  ASSERT_GT(h, 0) << TableError(0).message;
  EXPECT_STREQ(table, "lines");
  char name[130];
  char type = 0;
  uint32_t width = 0, dec = 0;
  // Reading the first column, item, shows that the handle belongs to the table picked in the
  // dialog.
  ASSERT_EQ(Export_tabGetFirstFieldInfo(h, name, sizeof name, &type, &width, &dec), 1);
  EXPECT_STREQ(name, "item");
  EXPECT_EQ(Export_tabFreeHandle(h), 1);
}

}  // namespace
