// The table dialog over a PostgreSQL server of the test's own: owners (schemas) in the owners
// combo, one owner's tables as bare names, the result as owner and table. Skipped with a
// message when the server binaries are not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/datasource/testing/filing.h"
#include "runtime/datasource/testing/pg_fixture.h"
#include "runtime/dialogs/list_tables.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::rt::testing {
namespace {

using namespace ktw::ui;

bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The connection logs in as postgres and sees at least two owners with a table, public and sales,
// which is what the tests need to tell qualified entries from bare ones.
class PgTableDialogTest : public PgDataSourceTest {
 protected:
  void SetUp() override {
    PgDataSourceTest::SetUp();
    // A skip raised in the base SetUp leaves only that function, so this one has to stop by itself
    // before it uses server_.
    if (IsSkipped()) return;
    ds_.sqlIniPath = KTW_SOURCE_DIR "/runtime/ktwsql.ini";
    sandbox_.AddSource("pgchoose", "PostgreSQL",
                       {{"Servername", "127.0.0.1"},
                        {"Port", std::to_string(server_->port())},
                        {"Database", "postgres"},
                        {"Username", "postgres"}});
    ASSERT_EQ(ds_.DBIuseDataSource("pgchoose"), 1) << LastError();
    // gtest builds a new fixture object for each test, so the flag is static: the schema and
    // tables are made once per process, and a second "create schema sales" on the same server
    // would be an error.
    if (created_) return;
    created_ = true;
    Exec("create schema sales");
    Exec("create table sales.orders (id integer)");
    Exec("create table public.cust (id integer)");
  }
  void TearDown() override {
    // gtest calls TearDown after a skipped SetUp as well, and in that case the source was not
    // added.
    if (ServerUp()) sandbox_.RemoveSource("pgchoose");
    PgDataSourceTest::TearDown();
  }

  static inline bool created_ = false;
};

TEST_F(PgTableDialogTest, SeveralOwnersThenOneOwnersTablesAsBareNames) {
  TestHost t;
  t.host.ExpectDialog("LISTTABLES")
      .Check([](const Dialog& d) {
        std::vector<std::string> owners = Items(d, list_tables::kOwnerCombo);
        // Guards owners[0] below. An ASSERT inside the lambda leaves only the lambda, and the
        // script goes on with its next step.
        ASSERT_FALSE(owners.empty());
        EXPECT_EQ(owners[0], kAllOwnersEntry);
        EXPECT_TRUE(Has(owners, "sales"));
        EXPECT_TRUE(Has(owners, "public"));
        EXPECT_TRUE(d.Child(list_tables::kOwnerCombo)->enabled());
        std::vector<std::string> tables = Items(d, list_tables::kTableList);
        // While the entry for all owners is selected, the table entries carry their owner; once
        // "sales" is picked, the same table is listed as plain "orders".
        EXPECT_TRUE(Has(tables, "sales.orders"));
        EXPECT_TRUE(Has(tables, "public.cust"));
      })
      .SelectText(list_tables::kOwnerCombo, "sales")
      .Check([](const Dialog& d) {
        EXPECT_EQ(Items(d, list_tables::kTableList), std::vector<std::string>{"orders"});
      })
      .SelectText(list_tables::kTableList, "orders")
      .Click(IDOK);
  char table[64] = "";
  std::vector<std::string> recorded;
  auto record = [&](ktw::rt::ErrorLetter e, const std::string& m) {
    const char l = ktw::rt::LetterChar(e);
    recorded.push_back(std::string(1, l) + m);
  };
  EXPECT_EQ(FileThrough(record, ChooseTableWork(ds_, nullptr, table, sizeof table, nullptr, 0)), 1);
  // The picked entry was the bare "orders", so the owner in the result comes from the selection in
  // the owners combo.
  EXPECT_STREQ(table, "sales.orders");
  EXPECT_TRUE(recorded.empty());
}

// The script selects nothing, so OK can only return what the dialog preselected from the requested
// name.
TEST_F(PgTableDialogTest, RequestedOwnerAndTableArePreselected) {
  TestHost t;
  t.host.ExpectDialog("LISTTABLES")
      .Check([](const Dialog& d) {
        const Window* list = d.Child(list_tables::kTableList);
        EXPECT_EQ(list->ItemText(list->cursel()).value_or(""), "public.cust");
      })
      .Click(IDOK);
  // The buffer is both input and output: it holds the requested name on entry and the chosen one
  // afterwards.
  char table[64] = "public.cust";
  auto record = [](ktw::rt::ErrorLetter, const std::string&) {};
  EXPECT_EQ(FileThrough(record, ChooseTableWork(ds_, nullptr, table, sizeof table, nullptr, 0)), 1);
  EXPECT_STREQ(table, "public.cust");
}

}  // namespace
}  // namespace ktw::rt::testing
