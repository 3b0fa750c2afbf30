// The table dialog over a MariaDB server of the suite's own: a driver with catalogs and no
// owners. Its databases fill the database combo, each one's tables are listed as bare names,
// and the result names the database and the table so that it opens from any default database
// (or none). Skipped with a message when the server binaries are not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/datasource/testing/filing.h"
#include "runtime/datasource/testing/mariadb_fixture.h"
#include "runtime/dialogs/list_tables.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::rt::testing {
namespace {

using namespace ktw::ui;
using Strings = std::vector<std::string>;

Strings Sorted(Strings v) {
  std::sort(v.begin(), v.end());
  return v;
}
bool Has(const Strings& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}
std::string Selected(const Dialog& d, int id) {
  const Window* w = d.Child(id);
  return w->ItemText(w->cursel()).value_or("");
}

class MariaDbTableDialogTest : public MariaDbDataSourceTest {
 protected:
  void SetUp() override {
    MariaDbDataSourceTest::SetUp();
    if (IsSkipped()) return;
    ds_.sqlIniPath = KTW_SOURCE_DIR "/runtime/ktwsql.ini";
  }
  // chooseTable's work with a requested table: 1 with the buffer's text in table.
  int Choose(std::string& table) {
    char buf[256] = {};
    table.copy(buf, sizeof buf - 1);
    auto record = [this](ErrorLetter e, const std::string& m) {
      recorded_.push_back(std::string(1, LetterChar(e)) + " " + m);
    };
    int rc = FileThrough(record, ChooseTableWork(ds_, nullptr, buf, sizeof buf, nullptr, 0));
    table = buf;
    return rc;
  }
  std::string CurrentDatabase() {
    char db[300] = {};
    ds_.DBIactiveDatabaseName(db, sizeof db);
    return db;
  }
  Strings recorded_;
};

TEST_F(MariaDbTableDialogTest, DatabasesInTheComboAndTheirTablesByName) {
  UseMariaDb("mariadlg", kDefaultDb);
  if (HasFatalFailure()) return;
  {
    TestHost t;
    t.host.ExpectDialog("LISTTABLES")
        .Check([](const Dialog& d) {
          EXPECT_TRUE(d.Child(list_tables::kDatabaseCombo)->visible());
          Strings dbs = Items(d, list_tables::kDatabaseCombo);
          for (const char* db : {kDefaultDb, kOtherDb, kSpacedDb, kCjkDatabase})
            EXPECT_TRUE(Has(dbs, db)) << db;
          EXPECT_EQ(Selected(d, list_tables::kDatabaseCombo), kDefaultDb);
          EXPECT_EQ(Sorted(Items(d, list_tables::kTableList)),
                    (Strings{"plain_small", "we`ird", "wide"}));
          EXPECT_TRUE(Items(d, list_tables::kOwnerCombo).empty());
        })
        .SelectText(list_tables::kDatabaseCombo, kOtherDb)
        .Check([](const Dialog& d) {
          Strings want = {"plain_small"};
          for (const auto& [table, field] : kHostileTables) want.push_back(table);
          EXPECT_EQ(Sorted(Items(d, list_tables::kTableList)), Sorted(want));
        })
        .SelectText(list_tables::kTableList, "a.b")
        .Click(IDOK);
    std::string table;
    ASSERT_EQ(Choose(table), 1) << (recorded_.empty() ? "" : recorded_.back());
    EXPECT_EQ(table, "other.`a.b`");
    EXPECT_EQ(ds_.QuoteIdentifier(table), "`other`.`a.b`");
  }
  {
    // The requested table's database and name are preselected; Cancel goes back to the
    // database the connection had.
    ASSERT_EQ(ds_.DBIuseDatabase(kDefaultDb), 0);
    TestHost t;
    t.host.ExpectDialog("LISTTABLES")
        .Check([](const Dialog& d) {
          EXPECT_EQ(Selected(d, list_tables::kDatabaseCombo), kSpacedDb);
          EXPECT_EQ(Selected(d, list_tables::kTableList), "Orders");
          EXPECT_TRUE(d.Child(IDOK)->enabled());
        })
        .Click(IDCANCEL);
    std::string table = "`other db`.Orders";
    EXPECT_EQ(Choose(table), 0);
    EXPECT_EQ(CurrentDatabase(), kDefaultDb);
  }
}

// Without a default database the dialog starts on the first database listed, and the name it
// gives opens the table all the same.
TEST_F(MariaDbTableDialogTest, WithoutADefaultDatabase) {
  UseMariaDb("marianodb", "");
  if (HasFatalFailure()) return;
  TestHost t;
  t.host.ExpectDialog("LISTTABLES")
      .Check([](const Dialog& d) {
        EXPECT_EQ(Selected(d, list_tables::kDatabaseCombo),
                  Items(d, list_tables::kDatabaseCombo).front());
      })
      .SelectText(list_tables::kDatabaseCombo, kSpacedDb)
      .SelectText(list_tables::kTableList, "Orders")
      .Click(IDOK);
  std::string table;
  ASSERT_EQ(Choose(table), 1) << (recorded_.empty() ? "" : recorded_.back());
  EXPECT_EQ(table, "other db.Orders");
  std::string sql = "select * from " + ds_.QuoteIdentifier(table).value_or("?");
  EXPECT_EQ(ds_.DBIexecSQL(sql.c_str(), nullptr), 0) << LastError();
  ds_.DBIendSQL();
}

}  // namespace
}  // namespace ktw::rt::testing
