// The "<<System tables>>" entry of the table dialogs over a PostgreSQL server of the test's
// own. The profile asks for system tables unless ListSystemTables is off; psqlODBC then types
// pg_catalog's and information_schema's tables "SYSTEM TABLE", unless the data source has
// ShowSystemTables on, which makes them ordinary tables. Skipped with a message when the
// server binaries are not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/core/failure.h"
#include "runtime/datasource/testing/filing.h"
#include "runtime/datasource/testing/pg_fixture.h"
#include "runtime/dialogs/list_ds_tables.h"
#include "runtime/dialogs/list_tables.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::rt::testing {
namespace {

using namespace ktw::ui;
using Strings = std::vector<std::string>;

// Also true for an empty list, as all_of is; a test that needs rows has to show them some other
// way.
bool AllStartWith(const Strings& v, const std::string& prefix) {
  return std::all_of(v.begin(), v.end(),
                     [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}
bool Has(const Strings& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Each test gets its own data source through Connect, with the driver's and the profile's settings
// chosen per case, and then runs the table choice over it.
class PgSystemTablesTest : public PgDataSourceTest {
 protected:
  void SetUp() override {
    PgDataSourceTest::SetUp();
    // A skip in the base SetUp only returns from that function, so this one has to ask before it
    // goes on.
    if (IsSkipped()) return;
    record_ = [this](ktw::rt::ErrorLetter e, const std::string& m) {
      const char l = ktw::rt::LetterChar(e);
      recorded_.push_back(std::string(1, l) + " " + m);
    };
  }
  void TearDown() override {
    // TearDown also runs after a skip. Without a server no source was added, and there is nothing
    // to take down.
    if (!ServerUp()) return;
    for (const std::string& n : added_) sandbox_.RemoveSource(n);
    PgDataSourceTest::TearDown();
  }
  // A fresh data source on the server (names are not reused: the driver manager may keep an
  // earlier one's settings), connected and active.
  void Connect(bool showSystemTables, bool listSystemTables, bool joinAcrossDir = false) {
    // The profile is written before the source is connected, so the connection is made under this
    // case's settings.
    WriteSqlIni(std::string("[Platforms]\nPostgreSQL=PostgreSQL\n[PostgreSQL]\n"
                            "DataSourceDBMS=PostgreSQL\nDataSourceDBTerm=Database\n"
                            "ListSystemTables=") +
                (listSystemTables ? "1" : "0") + "\nJoinAcrossDir=" + (joinAcrossDir ? "1" : "0") +
                "\n");
    // Static, so the numbering goes on from one test to the next and no name comes up twice in a
    // run.
    static int n = 0;
    std::string dsn = "pgsys" + std::to_string(++n);
    added_.push_back(dsn);
    sandbox_.AddSource(dsn, "PostgreSQL",
                       {{"Servername", "127.0.0.1"},
                        {"Port", std::to_string(server_->port())},
                        {"Database", "postgres"},
                        {"Username", "postgres"},
                        {"ShowSystemTables", showSystemTables ? "1" : "0"}});
    ASSERT_EQ(ds_.DBIuseDataSource(dsn.c_str()), 1) << LastError();
    // The table outlives the test that made it, and creating it a second time would fail, hence
    // the static flag.
    if (!created_) {
      created_ = true;
      Exec("create table public.cust (id integer)");
    }
  }
  // The string goes both ways: its text is the initial value of the buffer, and it comes back with
  // whatever the choice left there.
  int Choose(std::string& table) {
    char buf[128] = {};
    // copy adds no NUL. The zero-filled buffer and the limit of 127 characters leave one in place.
    table.copy(buf, sizeof buf - 1);
    int rc = FileThrough(record_, ChooseTableWork(ds_, nullptr, buf, sizeof buf, nullptr, 0));
    table = buf;
    return rc;
  }

  static inline bool created_ = false;
  TestHost t_;
  Strings added_, recorded_;
  ErrorRecorder record_;
};

TEST_F(PgSystemTablesTest, EntryIsShownFirstOnlyWhenSystemTablesAreListed) {
  struct Case {
    bool show, list;  // the data source's ShowSystemTables, the profile's ListSystemTables
    bool entry;       // "<<System tables>>" first
    bool pgClass;     // pg_catalog's tables among the ordinary ones
  };
  // Typed as system tables and listed, they are behind the entry. With listing off they are gone
  // altogether. With ShowSystemTables on they count as ordinary tables, so pg_class is in the list
  // and there is no entry to switch with.
  const Case cases[] = {
      {false, true, true, false}, {false, false, false, false}, {true, true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("show ") + (c.show ? "1" : "0") + ", list " + (c.list ? "1" : "0"));
    Connect(c.show, c.list);
    t_.host.ExpectDialog("LISTTABLES")
        .Check([&](const Dialog& d) {
          Strings tables = Items(d, list_tables::kTableList);
          ASSERT_FALSE(tables.empty());
          EXPECT_EQ(tables[0] == kSystemTablesEntry, c.entry);
          // The user table may be listed with or without its owner, and either form will do.
          EXPECT_TRUE(Has(tables, "public.cust") || Has(tables, "cust"));
          EXPECT_EQ(Has(tables, "pg_catalog.pg_class"), c.pgClass);
          const Window* list = d.Child(list_tables::kTableList);
          // The entry may be first, but it is not preselected, so a plain OK does not switch to
          // the system tables. value_or covers a list with no selection.
          EXPECT_NE(list->ItemText(list->cursel()).value_or(""), kSystemTablesEntry);
          // The owner list follows the same rule as the tables: pg_catalog is offered only when
          // its tables are among the ordinary ones.
          EXPECT_EQ(Has(Items(d, list_tables::kOwnerCombo), "pg_catalog"), c.pgClass);
        })
        .Click(IDCANCEL);
    std::string table;
    EXPECT_EQ(Choose(table), 0);
  }
}

TEST_F(PgSystemTablesTest, ChoosingTheEntrySwitchesToSystemTablesOnlyAndOneIsReturned) {
  Connect(false, true);
  // One dialog serves both steps. The first OK, on the entry, refills the lists and keeps it open,
  // and the second returns the table.
  t_.host.ExpectDialog("LISTTABLES")
      .Select(list_tables::kTableList, 0)
      .Click(IDOK)
      .Check([](const Dialog& d) {
        Strings tables = Items(d, list_tables::kTableList);
        EXPECT_FALSE(Has(tables, kSystemTablesEntry));
        EXPECT_FALSE(Has(tables, "public.cust") || Has(tables, "cust"));
        Strings owners = Items(d, list_tables::kOwnerCombo);
        EXPECT_FALSE(Has(owners, "public")) << "owners refilled from the system tables";
        EXPECT_TRUE(Has(owners, "pg_catalog"));
        EXPECT_TRUE(Has(tables, "pg_catalog.pg_class"));
        EXPECT_TRUE(d.Child(IDOK)->enabled());
      })
      .Do([](Dialog& d) {
        // One owner's view, whichever the driver's system tables give.
        if (d.Child(list_tables::kOwnerCombo)->enabled())
          d.SelectText(list_tables::kOwnerCombo, "pg_catalog");
        EXPECT_TRUE(AllStartWith(Items(d, list_tables::kTableList), "pg_"));
      })
      .SelectText(list_tables::kTableList, "pg_class")
      .Click(IDOK);
  std::string table;
  EXPECT_EQ(Choose(table), 1);
  // The row was picked as plain "pg_class" in the owner's view, and the result has the owner put
  // back in front.
  EXPECT_EQ(table, "pg_catalog.pg_class");
  EXPECT_TRUE(recorded_.empty());
}

TEST_F(PgSystemTablesTest, DataSourceTablesDialogSwitchesToSystemTablesToo) {
  // Turning JoinAcrossDir on is what makes the same call open "LISTDSTABLES" in place of
  // "LISTTABLES".
  Connect(false, true, true);
  t_.host.ExpectDialog("LISTDSTABLES")
      .Check([](const Dialog& d) {
        // at() throws on an empty list, so a dialog without rows fails here instead of reading
        // past the end.
        EXPECT_EQ(Items(d, list_ds_tables::kTableList).at(0), kSystemTablesEntry);
      })
      .Select(list_ds_tables::kTableList, 0)
      .Click(IDOK)
      .Check([](const Dialog& d) {
        Strings tables = Items(d, list_ds_tables::kTableList);
        EXPECT_FALSE(Has(tables, kSystemTablesEntry));
        EXPECT_FALSE(Has(tables, "public.cust"));
        EXPECT_TRUE(Has(tables, "pg_catalog.pg_class"));
      })
      .SelectText(list_ds_tables::kTableList, "pg_catalog.pg_class")
      .Click(IDOK);
  std::string table;
  EXPECT_EQ(Choose(table), 1);
  // This dialog lists the table with its owner but returns the bare name, the reverse of the other
  // dialog's test.
  EXPECT_EQ(table, "pg_class");
}

}  // namespace
}  // namespace ktw::rt::testing
