// JetDBFilter: a Jet driver lists the tables of linked databases too, each row naming its own
// database in the catalog column; the table dialog lists only the rows of the connection's
// database. The catalog answers are faked in front of a SQLite data source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "runtime/datasource/testing/datasource_fixture.h"
#include "runtime/datasource/testing/fake_odbc.h"
#include "runtime/datasource/testing/filing.h"
#include "runtime/dialogs/list_tables.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::rt::testing {
namespace {

using namespace ktw::ui;
using Strings = std::vector<std::string>;

class JetFilterTest : public DataSourceTest {
 protected:
  void TearDown() override {
    DataSourceTest::TearDown();
    sandbox_.RemoveSource(dsn_);
  }
  std::string dsn_;
};

TEST_F(JetFilterTest, RowsOfOtherDatabasesAreNotListed) {
  struct Case {
    const char* filter;
    Strings listed;
  };
  const Case cases[] = {{"1", {"orders", "lines"}}, {"0", {"orders", "lines", "linked", "nocat"}}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    WriteSqlIni(std::string("[Platforms]\nPathsJet=Access\n[PathsJet]\nDataSourceDBMS=SQLite\n"
                            "JetDBFilter=") +
                c.filter + "\n");
    dsn_ = "PathsJet" + std::to_string(++n);
    UseSqlite(dsn_);
    char db[261] = {};
    ASSERT_EQ(ds_.DBIactiveDatabaseName(db, sizeof db), 1);
    std::string upper = db;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    FakeServerApi api;
    api.tables[""] = {{upper, "", "orders"},
                      {db, "", "lines"},
                      {"C:\\OTHER.MDB", "", "linked"},
                      {"", "", "nocat"}};
    ktw::qe::SetOdbcApi(&api);
    TestHost t;
    t.host.ExpectDialog("LISTTABLES")
        .Check([&](const Dialog& d) { EXPECT_EQ(Items(d, list_tables::kTableList), c.listed); })
        .Click(IDOK);
    char table[64] = "";
    auto record = [](ktw::rt::ErrorLetter, const std::string&) {};
    EXPECT_EQ(FileThrough(record, ChooseTableWork(ds_, nullptr, table, sizeof table, nullptr, 0)),
              1);
    EXPECT_STREQ(table, "orders");
    ktw::qe::SetOdbcApi(nullptr);
    ds_.DropDataSource();
    sandbox_.RemoveSource(dsn_);
  }
}

}  // namespace
}  // namespace ktw::rt::testing
