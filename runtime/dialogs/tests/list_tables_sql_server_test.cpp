// The database combo of "LISTTABLES" on a SQL Server platform. A SQLite data source is made a
// SQL Server platform by a ktwsql.ini of the test's own; the fake in front of the real driver
// gives what SQL Server would: the database list, DB_NAME(), the catalog switch (refused for
// "locked") and each database's tables ("broken" cannot be listed, "flaky" fails while its
// rows are fetched).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/failure.h"
#include "runtime/datasource/testing/datasource_fixture.h"
#include "runtime/datasource/testing/fake_odbc.h"
#include "runtime/datasource/testing/filing.h"
#include "runtime/dialogs/list_tables.h"
#include "runtime/dialogs/message.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::rt::testing {
namespace {

using namespace ktw::ui;
using Strings = std::vector<std::string>;

// Gives an empty string when the window has no text for its current selection, so a missing
// selection shows up as a failed comparison.
std::string Selected(const Dialog& d, int id) {
  const Window* w = d.Child(id);
  return w->ItemText(w->cursel()).value_or("");
}

// Each test scripts t_.host first, then runs the dialog through Choose and compares the returned
// name with what api_ and record_ collected: the database now current, the switches asked for and
// the errors filed.
class SqlServerTablesTest : public DataSourceTest {
 protected:
  void SetUp() override {
    DataSourceTest::SetUp();
    // The ini file has to be written before the source is opened under the same name, because the
    // entry for PathsServer is what turns the SQLite source into a SQL Server platform. The ASSERT
    // below stops the test if that did not work.
    WriteSqlIni("[Platforms]\nPathsServer=SQL Server\n[PathsServer]\nDataSourceDBMS=SQLite\n");
    UseSqlite("PathsServer");
    ASSERT_TRUE(ds_.IsSqlServerPlatform());
    // Set by hand on the open connection, so it must follow UseSqlite. The tests depend on owners
    // being listed and named in the results.
    ds_.DBIactiveConnection()->profile.supportsOwners = true;
    api_.databases = {"master", "sales", "hr", "locked", "broken", "flaky"};
    api_.current = "master";
    api_.refuseSwitch = {"locked"};
    api_.tablesFail = {"broken"};
    api_.fetchFails = {"flaky"};
    api_.tables["master"] = {{"master", "dbo", "config"}};
    // Two owners here against one in the other databases: entries of "sales" are shown with their
    // owner, those of "hr" and "master" as bare names.
    api_.tables["sales"] = {
        {"sales", "acct", "ledger"}, {"sales", "dbo", "customers"}, {"sales", "dbo", "orders"}};
    api_.tables["hr"] = {{"hr", "dbo", "staff"}};
    api_.tables["flaky"] = {{"flaky", "dbo", "gone"}};
    ktw::qe::SetOdbcApi(&api_);
    // Files each error as its letter, a space and the message, for example "C User canceled", so
    // tests can compare kind and text in one string.
    record_ = [this](ktw::rt::ErrorLetter e, const std::string& m) {
      const char l = ktw::rt::LetterChar(e);
      recorded_.push_back(std::string(1, l) + " " + m);
    };
  }
  void TearDown() override {
    DataSourceTest::TearDown();
    sandbox_.RemoveSource("PathsServer");
  }
  // chooseTable's work with a requested table; the buffer's text afterwards.
  int Choose(std::string& table) {
    // The buffer is zero-filled and at most 127 characters are copied, which leaves the terminator
    // in place for longer names.
    char buf[128] = {};
    table.copy(buf, sizeof buf - 1);
    int rc = FileThrough(record_, ChooseTableWork(ds_, nullptr, buf, sizeof buf, nullptr, 0));
    // Copied back whatever the return code is, so a test can also check that a cancelled dialog
    // left the requested name alone.
    table = buf;
    return rc;
  }

  FakeServerApi api_;
  TestHost t_;
  Strings recorded_;
  ErrorRecorder record_;
};

TEST_F(SqlServerTablesTest, ComboIsFilledAndTheRequestedDatabaseSelected) {
  struct Case {
    const char* requested;
    const char* database;  // selected in the combo, and the connection's afterwards
    // The exact sequence of switches asked for, refused ones included: "locked" is listed although
    // the connection stays on "master". An empty list means the dialog opened and closed without a
    // switch.
    Strings switches;
    Strings tables;
    const char* preselected;
    const char* result;  // OK on the preselected entry
  };
  const Case cases[] = {
      {"", "master", {}, {"config"}, "config", "master.dbo.config"},
      {"sales.dbo.orders",
       "sales",
       {"sales"},
       {"acct.ledger", "dbo.customers", "dbo.orders"},
       "dbo.orders",
       "sales.dbo.orders"},
      {"hr.dbo.staff", "hr", {"hr"}, {"staff"}, "staff", "hr.dbo.staff"},
      // A requested database the connection cannot switch to gives way to the current one.
      {"locked.dbo.secret", "master", {"locked"}, {"config"}, "config", "master.dbo.config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    // OK leaves the connection on the chosen database, so the previous case would otherwise decide
    // where this one starts.
    api_.current = "master";
    api_.switches.clear();
    t_.host.ExpectDialog("LISTTABLES")
        .Check([&](const Dialog& d) {
          EXPECT_TRUE(d.Child(list_tables::kDatabaseCombo)->visible());
          EXPECT_TRUE(d.Child(list_tables::kDatabaseLabel)->visible());
          // Compared without sorting: the combo keeps the order in which the server lists the
          // databases.
          EXPECT_EQ(Items(d, list_tables::kDatabaseCombo), api_.databases);
          EXPECT_EQ(Selected(d, list_tables::kDatabaseCombo), c.database);
          EXPECT_EQ(Items(d, list_tables::kTableList), c.tables);
          EXPECT_EQ(Selected(d, list_tables::kTableList), c.preselected);
          EXPECT_TRUE(d.Child(IDOK)->enabled());
        })
        .Click(IDOK);
    std::string table = c.requested;
    EXPECT_EQ(Choose(table), 1);
    EXPECT_EQ(table, c.result);
    EXPECT_EQ(api_.switches, c.switches);
    EXPECT_EQ(api_.current, c.database);
  }
}

// The result has three parts however the entry was displayed. "staff" is bare because "hr" has one
// owner, "ledger" because "acct" was picked, and "dbo.orders" carries its owner because all owners
// are shown; they become hr.dbo.staff, sales.acct.ledger and sales.dbo.orders.
TEST_F(SqlServerTablesTest, AnotherDatabasesTablesAndTheResultNamesDatabaseOwnerAndTable) {
  struct Case {
    const char* database;
    Strings tables;      // listed once the database is chosen
    bool ownersEnabled;  // several owners
    const char* owner;   // picked in the owners combo ("" none)
    const char* entry;
    const char* result;
  };
  const Case cases[] = {
      {"hr", {"staff"}, false, "", "staff", "hr.dbo.staff"},
      {"sales",
       {"acct.ledger", "dbo.customers", "dbo.orders"},
       true,
       "",
       "dbo.orders",
       "sales.dbo.orders"},
      {"sales",
       {"acct.ledger", "dbo.customers", "dbo.orders"},
       true,
       "acct",
       "ledger",
       "sales.acct.ledger"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.database) + " " + c.entry);
    api_.current = "master";
    // Keeps a reference to the queued expectation so that the owner step can be added only for the
    // cases that have one. The steps run later, inside Choose.
    auto& e = t_.host.ExpectDialog("LISTTABLES")
                  .SelectText(list_tables::kDatabaseCombo, c.database)
                  .Check([&](const Dialog& d) {
                    // This check runs before an owner is picked, so both "sales" cases expect the
                    // full list with owners, even the one that goes on to choose "acct".
                    EXPECT_EQ(Items(d, list_tables::kTableList), c.tables);
                    EXPECT_EQ(d.Child(list_tables::kOwnerCombo)->enabled(), c.ownersEnabled);
                    if (c.ownersEnabled) {
                      EXPECT_EQ(Items(d, list_tables::kOwnerCombo),
                                (Strings{kAllOwnersEntry, "acct", "dbo"}));
                      EXPECT_EQ(Selected(d, list_tables::kOwnerCombo), kAllOwnersEntry);
                    }
                  });
    if (*c.owner) e.SelectText(list_tables::kOwnerCombo, c.owner);
    e.SelectText(list_tables::kTableList, c.entry).Click(IDOK);
    std::string table;
    EXPECT_EQ(Choose(table), 1);
    EXPECT_EQ(table, c.result);
    EXPECT_EQ(api_.current, c.database) << "OK keeps the chosen database";
  }
  EXPECT_TRUE(recorded_.empty());
}

// The switches at the end tell the failures apart. "locked" never took effect, so nothing is
// undone; "broken" and "flaky" did, so each is followed by a switch back to "master". Cancel adds
// none, because the connection is already on the opening database.
TEST_F(SqlServerTablesTest, FailedSwitchOrTableListPutsThePreviousDatabaseBack) {
  auto unchanged = [this](const Dialog& d) {
    EXPECT_EQ(Selected(d, list_tables::kDatabaseCombo), "master");
    EXPECT_EQ(Items(d, list_tables::kTableList), Strings{"config"});
    EXPECT_TRUE(d.Child(IDOK)->enabled());
    EXPECT_EQ(api_.current, "master");
  };
  t_.host.ExpectDialog("LISTTABLES")
      .SelectText(list_tables::kDatabaseCombo, "locked")  // the switch is refused
      .Check(unchanged)
      .SelectText(list_tables::kDatabaseCombo,
                  "broken")  // switched, but its tables cannot be listed
      .Check(unchanged)
      .SelectText(list_tables::kDatabaseCombo, "flaky")  // switched, its rows fail half way (shown)
      .Check(unchanged)
      .Click(IDCANCEL);
  // Opens on top of the table dialog during the "flaky" step. It is the one message expected, so
  // the failures of "locked" and "broken" must pass without a dialog.
  t_.host.ExpectDialog("DEx_Mess")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.Child(dialogs::kMessageText)->text(), "Cannot fetch table names");
      })
      .Click(IDOK);
  std::string table;
  EXPECT_EQ(Choose(table), 0);
  EXPECT_EQ(api_.switches, (Strings{"locked", "broken", "master", "flaky", "master"}));
  // The failures inside the open dialog are not recorded; what the caller gets is the
  // cancellation.
  EXPECT_EQ(recorded_, Strings{"C User canceled"});
}

// Cancel returns to the database that was current before the dialog opened, not to the requested
// one. With "sales" requested and "hr" picked, the switches are sales, hr, master: one step
// straight back, without passing through "sales" again.
TEST_F(SqlServerTablesTest, CancelSwitchesBackToTheOpeningDatabase) {
  struct Case {
    const char* requested;
    const char* chosen;  // picked in the combo ("" none)
    Strings switches;
  };
  const Case cases[] = {
      {"", "hr", {"hr", "master"}},
      {"sales.dbo.orders", "", {"sales", "master"}},  // switched while opening
      {"sales.dbo.orders", "hr", {"sales", "hr", "master"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.requested) + " " + c.chosen);
    api_.current = "master";
    api_.switches.clear();
    recorded_.clear();
    auto& e = t_.host.ExpectDialog("LISTTABLES");
    if (*c.chosen) e.SelectText(list_tables::kDatabaseCombo, c.chosen);
    e.Click(IDCANCEL);
    std::string table = c.requested;
    EXPECT_EQ(Choose(table), 0);
    // A cancelled dialog does not write to the caller's buffer.
    EXPECT_EQ(table, c.requested);
    EXPECT_EQ(api_.current, "master");
    EXPECT_EQ(api_.switches, c.switches);
    EXPECT_EQ(recorded_, Strings{"C User canceled"});
  }
}

// A failed database list and an empty one get different messages. In the third case the list is
// fine, but the requested database "flaky" fails while its rows are fetched. Each is filed with
// the letter D, where a cancel is filed with C.
TEST_F(SqlServerTablesTest, FailureWhileOpeningIsShownAndRecordedAsADatabaseError) {
  struct Case {
    bool fails;
    Strings names;
    const char* requested;
    const char* message;
  };
  const Case cases[] = {{true, {"master"}, "", "Cannot fetch database names"},
                        {false, {}, "", "No database names found"},
                        {false, {"master", "flaky"}, "flaky.dbo.gone", "Cannot fetch table names"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    api_.databaseListFails = c.fails;
    api_.databases = c.names;
    recorded_.clear();
    // No "LISTTABLES" expectation is queued, as the dialog must not get as far as being shown.
    t_.host.ExpectDialog("DEx_Mess")
        .Check(
            [&](const Dialog& d) { EXPECT_EQ(d.Child(dialogs::kMessageText)->text(), c.message); })
        .Click(IDOK);
    std::string table = c.requested;
    EXPECT_EQ(Choose(table), 0);
    EXPECT_EQ(recorded_, Strings{std::string("D ") + c.message});
  }
  // The table dialog ended while it opened: it was never shown.
  EXPECT_EQ(t_.host.shown(), (Strings{"dialog DEx_Mess", "dialog DEx_Mess", "dialog DEx_Mess"}));
}

}  // namespace
}  // namespace ktw::rt::testing
