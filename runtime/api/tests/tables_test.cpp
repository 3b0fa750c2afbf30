// The table-handle exports end to end over a SQLite data source: choose, walk, free, and the
// errors read back through tabGetErrorInfo.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "outside/qe/testing/odbc_sandbox.h"
#include "runtime/api/testing/frame_fixture.h"
#include "runtime/datasource/datasource.h"
#include "ui/testing/scripted_gtest.h"

namespace {

using namespace ktw::rt;
using ktw::qe::testing::OdbcSandbox;

// Exercises the table-handle exports against a SQLite database: choose a table, step through its
// fields, free the handle. The suite creates the orders table once through the data-source layer,
// and the tests share it, so a test must not change it. Walk collects the field calls into a list
// for checking. Errors are read from the table handle when there is one, and through handle 0 when
// choosing failed and gave none.
class TableExports : public RuntimeFrame {
 protected:
  static void SetUpTestSuite() {
    auto& sandbox = OdbcSandbox::Shared();
    sandbox.AddSqlite("exports");
    sandbox.AddSqlite("exports_empty");
    KvDataSourceState ds;
    ASSERT_EQ(ds.DBIuseDataSource("exports"), 1);
    // The text column is there to be left out: five columns are created and the walk must return
    // four.
    ASSERT_EQ(ds.DBIexecSQL("create table orders (name char(10), qty integer, "
                            "price numeric(8,2), due date, note text)",
                            nullptr),
              0);
    ds.DBIendSQL();
  }
};

struct Field {
  std::string name;
  char type;
  uint32_t width, decimals;
};

// Starts with the first-field call, so each use begins a new walk. A return of 0 ends it, whether
// the fields ran out or the call failed; the recorded error tells which.
std::vector<Field> Walk(int32_t h) {
  std::vector<Field> out;
  char name[130];
  char type = 0;
  uint32_t width = 0, dec = 0;
  for (int32_t r = Export_tabGetFirstFieldInfo(h, name, sizeof name, &type, &width, &dec); r;
       r = Export_tabGetNextFieldInfo(h, name, sizeof name, &type, &width, &dec))
    out.push_back({name, type, width, dec});
  return out;
}

TEST_F(TableExports, ChoosesATableAndWalksItsFields) {
  // A space-filled full-name buffer counts as empty.
  char table[32] = "orders";
  char full[64] = "                                                               ";
  char ds[33] = "exports";
  int32_t h = Export_tabChooseTable(table, sizeof table, full, sizeof full, "", "", ds, sizeof ds);
  ASSERT_GT(h, 0) << TableError(0).message;
  // The full-name buffer is also an output and receives the chosen table's name.
  EXPECT_STREQ(full, "orders");
  auto fields = Walk(h);
  ASSERT_EQ(fields.size(), 4u);  // the long text column is left out
  EXPECT_EQ(fields[0].name, "name");
  EXPECT_EQ(fields[0].type, 'C');
  EXPECT_EQ(fields[0].width, 10u);
  EXPECT_EQ(fields[1].type, 'N');
  // Fields come in the order of the create statement, so index 3 is the fourth column.
  EXPECT_EQ(fields[3].name, "due");
  EXPECT_EQ(fields[3].type, 'D');
  EXPECT_EQ(fields[3].width, 8u);
  // Reaching the end is recorded as an error on this handle, not on handle 0.
  Error e = TableError(h);
  EXPECT_EQ(e.letter, 'I');
  EXPECT_EQ(e.message, "No more fields");
  // The walk starts again.
  EXPECT_EQ(Walk(h).size(), fields.size());
  EXPECT_EQ(Export_tabFreeHandle(h), 1);
  // The freed number must be refused. The null pointers stand for results the caller does not ask
  // for.
  EXPECT_EQ(Export_tabGetFirstFieldInfo(h, table, sizeof table, nullptr, nullptr, nullptr), 0);
}

TEST_F(TableExports, FailuresAreReadThroughHandleZero) {
  char table[32] = "no_such_table", ds[33] = "exports";
  EXPECT_EQ(Export_tabChooseTable(table, sizeof table, nullptr, 0, nullptr, nullptr, ds, sizeof ds),
            0);
  Error e = TableError(0);
  EXPECT_EQ(e.letter, 'D');
  EXPECT_EQ(e.message.rfind("DB access: ", 0), 0u) << e.message;
  EXPECT_NE(e.message.find("no_such_table"), std::string::npos) << e.message;

  // The table name is still the missing one, but connecting comes first, so the error names the
  // data source.
  char ds2[33] = "nowhere";
  EXPECT_EQ(
      Export_tabChooseTable(table, sizeof table, nullptr, 0, nullptr, nullptr, ds2, sizeof ds2), 0);
  e = TableError(0);
  EXPECT_EQ(e.letter, 'S');
  EXPECT_EQ(e.message, "Cannot connect to data source 'nowhere'");

  // Neither table nor data source: the data-source dialog, here cancelled.
  char t3[32] = "", ds3[33] = "                                ";
  {
    ktw::ui::TestHost t;
    // The answer has to be scripted before the call that opens the dialog.
    t.host.ExpectDialog("DSLIST").Click(ktw::ui::IDCANCEL);
    EXPECT_EQ(Export_tabChooseTable(t3, sizeof t3, nullptr, 0, nullptr, nullptr, ds3, 32), 0);
  }
  e = TableError(0);
  EXPECT_EQ(e.letter, 'C');
  EXPECT_EQ(e.message, "User canceled");

  // The data source is valid here, so the missing buffer alone causes the failure.
  EXPECT_EQ(Export_tabChooseTable(nullptr, 32, nullptr, 0, nullptr, nullptr, ds, sizeof ds), 0);
  EXPECT_EQ(TableError(0).message, "Missing result-buffer argument");
  // No handle 42 was opened, so the call must return 0.
  EXPECT_EQ(Export_tabGetNextFieldInfo(42, t3, sizeof t3, nullptr, nullptr, nullptr), 0);
}

}  // namespace
