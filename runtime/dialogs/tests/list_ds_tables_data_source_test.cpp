// "LISTDSTABLES" over SQLite data sources whose profile joins across directories: the data
// source's own tables, a requested table in another database reached through the auxiliary
// connection, and every way out restoring the active connection.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/core/failure.h"
#include "runtime/datasource/testing/datasource_fixture.h"
#include "runtime/datasource/testing/filing.h"
#include "runtime/dialogs/data_source_list.h"
#include "runtime/dialogs/list_ds_tables.h"
#include "runtime/dialogs/message.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::rt::testing {
namespace {

using namespace ktw::ui;

// Drives the table dialog over two SQLite data sources: the active "DsJoinMain" with table
// "orders", and "DsJoinOther", whose table "lines" lies in another database file. A test queues
// dialog scripts and calls Choose, which passes a buffer in as the requested table and out as the
// chosen one, while errors go through the recorder into a list of strings. The ways of leaving the
// dialog differ, but the tests share a closing check: the main source is active again and the
// auxiliary connection is gone.
class DsTablesTest : public DataSourceTest {
 protected:
  void SetUp() override {
    DataSourceTest::SetUp();
    WriteSqlIni(kSqliteJoinAcrossDirIni);
    // A second database with a table of its own, reached only by its file.
    UseSqlite("DsJoinOther");
    Exec("create table lines (id integer)");
    char db[261] = {};
    // Asks about the active connection, so it must run before the source is deactivated and
    // disconnected below; the path is what later requests put in front of a table name.
    ASSERT_EQ(ds_.DBIactiveDatabaseName(db, sizeof db), 1);
    otherDb_ = db;
    ds_.DBIsetActive(nullptr);
    ds_.DBIdisconnect("DsJoinOther");
    // Connected last, so that this is the active source when a test starts.
    UseSqlite("DsJoinMain");
    Exec("create table orders (id integer)");
    // SQLite's driver reports owners; a file-based driver (dBase, text) does not.
    ds_.DBIactiveConnection()->profile.supportsOwners = false;
    // The error's letter is put in front of its text, so a cancel is stored as "CUser canceled"
    // and a database error starts with "D".
    record_ = [this](ktw::rt::ErrorLetter e, const std::string& m) {
      const char l = ktw::rt::LetterChar(e);
      recorded_.push_back(std::string(1, l) + m);
    };
  }
  void TearDown() override {
    sandbox_.RemoveSource("DsJoinMain");
    sandbox_.RemoveSource("DsJoinOther");
    DataSourceTest::TearDown();
  }
  int Choose(char* table, int32_t size) {
    return FileThrough(record_, ChooseTableWork(ds_, nullptr, table, size, nullptr, 0));
  }
  void ExpectMainActiveAndNoJoin() {
    ASSERT_NE(ds_.DBIactiveConnection(), nullptr);
    EXPECT_EQ(ds_.DBIactiveConnection()->name, "DsJoinMain");
    EXPECT_EQ(ds_.DBIfindConnection(kEditJoin), nullptr);
  }

  TestHost t_;
  std::string otherDb_;
  std::vector<std::string> recorded_;
  ErrorRecorder record_;
};

TEST_F(DsTablesTest, ListsTheDataSourcesOwnTables) {
  t_.host.ExpectDialog("LISTDSTABLES")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.text(), "Master  Table");
        EXPECT_EQ(Items(d, list_ds_tables::kTableList), std::vector<std::string>{"orders"});
        EXPECT_EQ(d.Child(list_ds_tables::kSourceLabel)->text(), "Data Source:");
        EXPECT_EQ(d.Child(list_ds_tables::kSourceText)->text(), "DsJoinMain");
        EXPECT_TRUE(d.Child(IDOK)->enabled());
        EXPECT_FALSE(d.Child(list_ds_tables::kNoMasterCheck)->visible());
      })
      .Click(IDOK);
  char table[64] = "";
  EXPECT_EQ(Choose(table, sizeof table), 1);
  EXPECT_STREQ(table, "orders");
  EXPECT_TRUE(recorded_.empty());
  ExpectMainActiveAndNoJoin();
}

TEST_F(DsTablesTest, RequestedTableInAnotherDatabaseIsListedThroughTheJoinConnection) {
  t_.host.ExpectDialog("LISTDSTABLES")
      .Check([](const Dialog& d) {
        // "orders" is absent here: the list comes from the requested database, not from the active
        // one.
        EXPECT_EQ(Items(d, list_ds_tables::kTableList), std::vector<std::string>{"lines"});
        EXPECT_EQ(d.Child(list_ds_tables::kSourceLabel)->text(), "Directory:");
        EXPECT_FALSE(d.Child(list_ds_tables::kSourceText)->text().empty());
      })
      .Click(IDOK);
  std::string requested = otherDb_ + "/lines";
  char table[512];
  // snprintf would cut a long path without a word, and the test would then ask for another table.
  ASSERT_LT(requested.size(), sizeof table);
  std::snprintf(table, sizeof table, "%s", requested.c_str());
  EXPECT_EQ(Choose(table, sizeof table), 1);
  // The directory goes in front of the chosen name, joined as the stored names are.
  EXPECT_EQ(std::string(table), (otherDb_ + "\\lines").substr(0, 127));
  ExpectMainActiveAndNoJoin();
}

// Left by an exception (the exports catch it): the join connection must not stay active.
TEST_F(DsTablesTest, ADialogLeftByAnExceptionRestoresTheConnection) {
  t_.host.ExpectDialog("LISTDSTABLES").Check([](const Dialog&) {
    throw std::runtime_error("the host failed");
  });
  std::string requested = otherDb_ + "/lines";
  char table[512];
  std::snprintf(table, sizeof table, "%s", requested.c_str());
  // The exception reaches the caller and no result is returned, so the connection has to be
  // restored while the stack unwinds.
  EXPECT_THROW(Choose(table, sizeof table), std::runtime_error);
  ExpectMainActiveAndNoJoin();
}

TEST_F(DsTablesTest, CancelInAnotherDatabaseRestoresTheConnectionAndIsRecorded) {
  t_.host.ExpectDialog("LISTDSTABLES").Click(IDCANCEL);
  std::string requested = otherDb_ + "/lines";
  char table[512];
  std::snprintf(table, sizeof table, "%s", requested.c_str());
  EXPECT_EQ(Choose(table, sizeof table), 0);
  EXPECT_EQ(recorded_, std::vector<std::string>{"CUser canceled"});
  // A cancel leaves the caller's buffer as it was, with its forward slash.
  EXPECT_EQ(std::string(table), requested);
  ExpectMainActiveAndNoJoin();
}

TEST_F(DsTablesTest, EmptyRequestedDatabaseIsShownThenTheDataSourcesTablesAreListed) {
  // A sibling of the other database's file that nothing here creates; SQLite opens a missing file
  // as an empty database, so the listing succeeds with no names instead of failing.
  std::string empty = otherDb_.substr(0, otherDb_.find_last_of('/')) + "/DsJoinEmpty.db";
  t_.host.ExpectDialog("DEx_Mess")
      .Check([&](const Dialog& d) {
        EXPECT_EQ(d.Child(dialogs::kMessageText)->text(),
                  "No table names found in the specified directory, " + empty);
      })
      .Click(IDOK);
  t_.host.ExpectDialog("LISTDSTABLES")
      .Check([](const Dialog& d) {
        EXPECT_EQ(Items(d, list_ds_tables::kTableList), std::vector<std::string>{"orders"});
        EXPECT_EQ(d.Child(list_ds_tables::kSourceLabel)->text(), "Data Source:");
      })
      .Click(IDOK);
  char table[512];
  std::snprintf(table, sizeof table, "%s/orders", empty.c_str());
  EXPECT_EQ(Choose(table, sizeof table), 1);
  EXPECT_STREQ(table, "orders");  // the directory was given up with its connection
  ExpectMainActiveAndNoJoin();
}

TEST_F(DsTablesTest, AnotherDataSourcesTablesComeWithItsDatabaseInFront) {
  t_.host.ExpectDialog("LISTDSTABLES")
      .Check([](const Dialog& d) {
        EXPECT_TRUE(d.Child(list_ds_tables::kDataSourceButton)->enabled());
      })
      .Click(list_ds_tables::kDataSourceButton)
      .Check([](const Dialog& d) {
        EXPECT_EQ(Items(d, list_ds_tables::kTableList), std::vector<std::string>{"lines"});
        EXPECT_EQ(d.Child(list_ds_tables::kSourceLabel)->text(), "Data Source:");
        EXPECT_EQ(d.Child(list_ds_tables::kSourceText)->text(), "DsJoinOther");
        EXPECT_TRUE(d.Child(IDOK)->enabled());
      })
      .Click(IDOK);
  // This dialog opens inside the other one, at the click on the button; the outer script goes on
  // with its second check after this one closes.
  t_.host.ExpectDialog("DSLIST").SelectText(ds_list::kList, "DsJoinOther").Click(IDOK);
  char table[512] = "";
  EXPECT_EQ(Choose(table, sizeof table), 1);
  // At most 127 characters come back, although the buffer holds 512. A database path of 125
  // characters plus "\lines" makes 131, so the last four would be lost.
  EXPECT_EQ(std::string(table), (otherDb_ + "\\lines").substr(0, 127));
  ExpectMainActiveAndNoJoin();
  EXPECT_EQ(ds_.DBIfindConnection(kSetJoin), nullptr);
}

TEST_F(DsTablesTest, CancelledDataSourcePickChangesNothing) {
  t_.host.ExpectDialog("LISTDSTABLES")
      .Click(list_ds_tables::kDataSourceButton)
      .Check([](const Dialog& d) {
        EXPECT_EQ(Items(d, list_ds_tables::kTableList), std::vector<std::string>{"orders"});
        EXPECT_EQ(d.Child(list_ds_tables::kSourceText)->text(), "DsJoinMain");
      })
      .Click(IDOK);
  t_.host.ExpectDialog("DSLIST").Click(IDCANCEL);
  char table[64] = "";
  // Cancelling the inner dialog does not cancel the outer one, so the result is 1.
  EXPECT_EQ(Choose(table, sizeof table), 1);
  EXPECT_STREQ(table, "orders");
  ExpectMainActiveAndNoJoin();
}

// The database library cannot list the data sources.
struct NoSourceList : ktw::qe::OdbcApi {
  SQLRETURN DataSources(SQLHENV, SQLUSMALLINT, char*, SQLSMALLINT, SQLSMALLINT*, char*, SQLSMALLINT,
                        SQLSMALLINT*) override {
    return SQL_ERROR;
  }
};

TEST_F(DsTablesTest, AnUnreadableSourceListEndsTheDialogAsAFailure) {
  // Installed from within the script, once the table dialog is open: its own listing has worked by
  // then, and the failure hits the source list alone.
  NoSourceList api;
  t_.host.ExpectDialog("LISTDSTABLES")
      .Do([&](Dialog&) { ktw::qe::SetOdbcApi(&api); })
      .Click(list_ds_tables::kDataSourceButton);
  char table[64] = "";
  EXPECT_EQ(Choose(table, sizeof table), 0);
  // Taken out before the local object goes out of scope, and before the fixture disconnects.
  ktw::qe::SetOdbcApi(nullptr);
  // The letter is D, not C: the caller can tell this from a cancel, though both return 0. No
  // source-list dialog is scripted, as the failure comes before it opens.
  EXPECT_EQ(recorded_, std::vector<std::string>{"Ddb access: error getting data source list"});
  ExpectMainActiveAndNoJoin();
  EXPECT_EQ(ds_.DBIfindConnection(kSetJoin), nullptr);
}

}  // namespace
}  // namespace ktw::rt::testing
