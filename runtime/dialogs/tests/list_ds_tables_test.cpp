// "LISTDSTABLES" over SQLite data sources whose profile joins across directories, when a data
// source lists no table: "NODSTABLES" -> "&Configure..." (the driver's setup faked: it creates
// a table, or cannot be loaded) for the requested data source, active or not, and for one
// picked with "Data &Source...". Every way out leaves the active connection as it was and the
// auxiliary connections gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/datasource/testing/datasource_fixture.h"
#include "runtime/datasource/testing/fake_odbc.h"
#include "runtime/dialogs/data_source_list.h"
#include "runtime/dialogs/list_ds_tables.h"
#include "runtime/dialogs/message.h"
#include "runtime/dialogs/no_tables.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::rt::testing {
namespace {

using namespace ktw::ui;
using Strings = std::vector<std::string>;

// Covers data sources that list no table, where the dialog offers the driver's setup. The fake
// ODBC layer runs a hook in place of that setup: it adds a table to the source or reports that it
// could not be loaded. A test adds a fresh empty source for each case, queues the dialogs in the
// order they will appear, and runs the chooser, with "PdsMain" as the other connection. Afterwards
// it checks the result, the active connection and what became of the connections opened on the
// way.
class DsTablesConfigureTest : public DataSourceTest {
 protected:
  void SetUp() override {
    DataSourceTest::SetUp();
    WriteSqlIni(kSqliteJoinAcrossDirIni);
    api_.noOwners = true;
    // Installed before the first connection, so that the main source is opened through the fake as
    // well, like those the dialog opens later.
    ktw::qe::SetOdbcApi(&api_);
    UseSqlite("PdsMain");
    Exec("create table orders (id integer)");
  }
  void TearDown() override {
    DataSourceTest::TearDown();
    sandbox_.RemoveSource("PdsMain");
    for (const std::string& n : empty_) sandbox_.RemoveSource(n);
  }
  // A new data source without tables (never connected yet); its database file's path.
  std::string AddEmpty(std::string& dsn) {
    // Numbered by the names kept so far, "PdsEmpty1" and then "PdsEmpty2", so no case meets a
    // table created by an earlier one; TearDown removes them all.
    dsn = "PdsEmpty" + std::to_string(empty_.size() + 1);
    empty_.push_back(dsn);
    return sandbox_.AddSqlite(dsn).string();
  }
  // The driver's setup: creates a table in the data source it is given, or cannot be loaded.
  void SetupCreates(bool loads) {
    // Captured by value, as the hook outlives this call.
    api_.configure = [loads](const std::string&, const std::string& attrs) {
      if (!loads) return false;
      EXPECT_EQ(attrs.rfind("DSN=", 0), 0u);
      // Skips the 4 characters of "DSN=": "DSN=PdsEmpty1" leaves "PdsEmpty1".
      return ExecOnDataSource(attrs.substr(4), "create table added (id integer)");
    };
  }
  // The data source is named here, so it need not be the active one.
  int Run(const std::string& dsName, std::string& table, int* cacheIndex = nullptr) {
    TableChooser s(ds_, nullptr);
    s.dsName = dsName;
    s.requested = table;
    int rc = s.RunTableDialog(nullptr, TablePurpose::kMaster, cacheIndex);
    if (rc == 1) table = s.requested;
    failed_ = s.failed;
    return rc;
  }
  void ExpectActive(const char* name) {
    ASSERT_NE(ds_.DBIactiveConnection(), nullptr);
    EXPECT_EQ(ds_.DBIactiveConnection()->name, name);
    EXPECT_EQ(ds_.DBIfindConnection(kEditJoin), nullptr);
    EXPECT_EQ(ds_.DBIfindConnection(kSetJoin), nullptr);
  }
  // Queues the empty-source dialog and, when setup is to fail, the message that follows it. No
  // second "NODSTABLES" is queued, because a failed setup counts as giving up.
  void ExpectNoDsTables(const std::string& dsn, int button, bool setupLoads) {
    t_.host.ExpectDialog("NODSTABLES")
        .Check(
            [dsn](const Dialog& d) { EXPECT_EQ(d.Child(no_tables::kDataSourceText)->text(), dsn); })
        .Click(button);
    if (button == no_tables::kConfigure && !setupLoads)
      t_.host.ExpectDialog("DEx_Mess")
          .Check([dsn](const Dialog& d) {
            EXPECT_EQ(d.Child(dialogs::kMessageText)->text(),
                      "Unable to find or load the setup DLL for " + dsn);
          })
          .Click(IDOK);
  }

  FakeServerApi api_;
  TestHost t_;
  Strings empty_;
  bool failed_ = false;
};

TEST_F(DsTablesConfigureTest, ConfiguredDataSourceIsConnectedAgainAndListed) {
  for (bool active : {true, false}) {
    SCOPED_TRACE(active ? "active" : "not active");
    std::string dsn;
    AddEmpty(dsn);
    const char* after = "PdsMain";
    if (active) {
      ASSERT_EQ(ds_.DBIconnect(dsn.c_str(), false, true), 1) << LastError();
      ds_.DBIsetActive(dsn.c_str());
      // Points into the stored name, which stays put until the next source is added; by then this
      // case is over.
      after = empty_.back().c_str();
    }
    SetupCreates(true);
    ExpectNoDsTables(dsn, no_tables::kConfigure, true);
    t_.host.ExpectDialog("LISTDSTABLES")
        .Check([&](const Dialog& d) {
          EXPECT_EQ(Items(d, list_ds_tables::kTableList), Strings{"added"});
          EXPECT_EQ(d.Child(list_ds_tables::kSourceLabel)->text(), "Data Source:");
          EXPECT_EQ(d.Child(list_ds_tables::kSourceText)->text(), dsn);
          EXPECT_TRUE(d.Child(IDOK)->enabled());
        })
        .Click(IDOK);
    std::string table;
    EXPECT_EQ(Run(dsn, table), 1);
    // No database in front: the table belongs to the data source that was asked for.
    EXPECT_EQ(table, "added");
    ExpectActive(after);
    // A source that was not connected before is closed again; one that was stays open.
    EXPECT_EQ(ds_.DBIisConnected(dsn.c_str()), active ? 1 : 0) << "no connection left behind";
    EXPECT_EQ(api_.configured.back(), "SQLite3|DSN=" + dsn);
    // Back to the main data source for the next case.
    if (active) {
      // The main source becomes active before the other is disconnected, so the active connection
      // is not the one closed.
      ds_.DBIsetActive("PdsMain");
      ds_.DBIdisconnect(dsn.c_str());
    }
  }
}

TEST_F(DsTablesConfigureTest, GivingUpEndsWithZeroAndRestoresTheActiveConnection) {
  struct Case {
    bool active;
    int button;
    bool setupLoads;
  };
  // Both ways of giving up, a cancel and a setup that cannot be loaded, for an active and an
  // inactive source.
  const Case cases[] = {{true, IDCANCEL, true},
                        {true, no_tables::kConfigure, false},
                        {false, IDCANCEL, true},
                        {false, no_tables::kConfigure, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.active ? "active " : "not active ") +
                 (c.button == IDCANCEL ? "cancel" : "setup missing"));
    std::string dsn;
    AddEmpty(dsn);
    if (c.active) {
      ASSERT_EQ(ds_.DBIconnect(dsn.c_str(), false, true), 1) << LastError();
      ds_.DBIsetActive(dsn.c_str());
    }
    SetupCreates(c.setupLoads);
    ExpectNoDsTables(dsn, c.button, c.setupLoads);
    std::string table = "orders";
    EXPECT_EQ(Run(dsn, table), 0);
    EXPECT_FALSE(failed_) << "given up, not failed: chooseTable reports a cancel";
    EXPECT_EQ(table, "orders");
    ExpectActive(c.active ? dsn.c_str() : "PdsMain");
    EXPECT_EQ(ds_.DBIisConnected(dsn.c_str()), c.active ? 1 : 0) << "no connection left behind";
    // Nothing is left in the queue: the dialogs scripted for this case, the message included, did
    // open.
    EXPECT_EQ(t_.host.pending(), 0u);
    if (c.active) {
      ds_.DBIsetActive("PdsMain");
      ds_.DBIdisconnect(dsn.c_str());
    }
  }
}

TEST_F(DsTablesConfigureTest, DataSourceButtonConfiguresTheEmptySourceOrGoesBack) {
  struct Case {
    int button;
    bool setupLoads;
    bool listed;  // the picked source's tables (else the main source's again)
  };
  const Case cases[] = {{no_tables::kConfigure, true, true},
                        {IDCANCEL, true, false},
                        {no_tables::kConfigure, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button == IDCANCEL ? "cancel" : "configure") +
                 (c.setupLoads ? "" : ", setup missing"));
    std::string dsn;
    std::string db = AddEmpty(dsn);
    SetupCreates(c.setupLoads);
    t_.host.ExpectDialog("LISTDSTABLES")
        .Click(list_ds_tables::kDataSourceButton)
        .Check([&](const Dialog& d) {
          // After a cancel or a missing setup the list falls back to the main source's table, and
          // OK still works on it.
          EXPECT_EQ(Items(d, list_ds_tables::kTableList),
                    c.listed ? Strings{"added"} : Strings{"orders"});
          EXPECT_EQ(d.Child(list_ds_tables::kSourceText)->text(), c.listed ? dsn : "PdsMain");
          EXPECT_TRUE(d.Child(IDOK)->enabled());
          // Already gone while the dialog is still open, not just afterwards.
          EXPECT_EQ(ds_.DBIfindConnection(kSetJoin), nullptr);
        })
        .Click(IDOK);
    t_.host.ExpectDialog("DSLIST").SelectText(ds_list::kList, dsn).Click(IDOK);
    ExpectNoDsTables(dsn, c.button, c.setupLoads);
    std::string table;
    int cacheIndex = -1;
    EXPECT_EQ(Run("PdsMain", table, &cacheIndex), 1);
    // A picked source is not the one asked for, so its database path goes in front of the table,
    // again cut at 127 characters.
    EXPECT_EQ(table, c.listed ? (db + "\\added").substr(0, 127) : "orders");
    ExpectActive("PdsMain");
    // The picked source stays connected (its database-name cache entry with it).
    EXPECT_EQ(cacheIndex, ds_.CachePosition(c.listed ? dsn : "PdsMain"));
    EXPECT_NE(cacheIndex, 0);
    EXPECT_EQ(t_.host.pending(), 0u);
  }
}

}  // namespace
}  // namespace ktw::rt::testing
