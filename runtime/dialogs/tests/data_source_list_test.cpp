// The data-source dialogs over real SQLite data sources, driven through the scripted host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/failure.h"
#include "runtime/datasource/testing/datasource_fixture.h"
#include "runtime/datasource/testing/filing.h"
#include "runtime/dialogs/data_source_list.h"
#include "ui/modal.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::rt::testing {
namespace {

using namespace ktw::ui;

// Drives the data-source dialogs, directly and through PromptDataSource and ds_.PickDataSource,
// with answers queued on t_.host before each call. Add only configures a source; connecting it is
// left to DBIconnect or to the dialog under test. Failures arrive in two places: recorded_ takes
// what FileThrough files for PromptDataSource, while errors_ from the base fixture takes the
// database layer's own messages. TearDown clears the administrator callback and removes the
// configured sources, so neither reaches the next test.
class DsListTest : public DataSourceTest {
 protected:
  void SetUp() override {
    DataSourceTest::SetUp();
    record_ = [this](ErrorLetter letter, const std::string& m) {
      recorded_.push_back(std::string(1, ktw::rt::LetterChar(letter)) + " " + m);
    };
  }
  void TearDown() override {
    // The callback set by the Configure test refers to that test's locals and to this fixture, so
    // it must not stay installed after them.
    SetOdbcAdministrator(nullptr);
    for (const std::string& n : added_) sandbox_.RemoveSource(n);
    DataSourceTest::TearDown();
  }
  void Add(const std::string& dsn) {
    sandbox_.AddSqlite(dsn);
    added_.push_back(dsn);
  }
  // The configured data sources not yet connected, in the database library's order.
  std::vector<std::string> Unconnected() {
    // The walk starts afresh with DBIbeginSources and ends at the first null name. Any answer but
    // 1 from DBIisConnected counts as unconnected.
    std::vector<std::string> out;
    EXPECT_EQ(ds_.DBIbeginSources(), 1);
    while (const char* n = ds_.DBInextSource()) {
      // Copied before the next call into ds_, so the name does not depend on how long the returned
      // pointer stays valid.
      std::string name = n;
      if (ds_.DBIisConnected(name.c_str()) != 1) out.push_back(name);
    }
    return out;
  }

  TestHost t_;
  std::vector<std::string> added_;
  // One entry for each filed failure: its letter, a space and the message.
  std::vector<std::string> recorded_;
  ErrorRecorder record_;
};

TEST_F(DsListTest, ListsUnconnectedSourcesInLibraryOrderAndConnectsTheChosenOne) {
  Add("ChooseA");
  Add("ChooseB");
  Add("ChooseC");
  ASSERT_EQ(ds_.DBIconnect("ChooseB", false, true), 1) << LastError();
  // Taken before the dialog runs, because the run connects ChooseC and would shorten the list.
  // Asking the library also allows for sources configured elsewhere, which a fixed list of names
  // would not.
  std::vector<std::string> expected = Unconnected();
  // ChooseA and ChooseC must both be there, or the comparison would say little about order.
  ASSERT_GE(expected.size(), 2u);

  t_.host.ExpectDialog("DSLIST")
      .Check([&](const Dialog& d) {
        EXPECT_EQ(d.text(), "Data Source Connections");
        std::vector<std::string> items = Items(d, ds_list::kList);
        EXPECT_EQ(items, expected);
        EXPECT_EQ(std::count(items.begin(), items.end(), "ChooseB"), 0) << "already connected";
        EXPECT_EQ(d.Child(ds_list::kList)->cursel(), 0);
        EXPECT_FALSE(d.Child(ds_list::kConfigure)->enabled()) << "no administrator here";
      })
      .SelectText(ds_list::kList, "ChooseC")
      .Click(IDOK);
  DataSourceDialogs s(ds_, nullptr);
  // Starts at -1 so that a count never written would fail the check below. ChooseA, ChooseB and
  // ChooseC give at least 3, the connected one included, and further configured sources may raise
  // it.
  int count = -1;
  EXPECT_EQ(s.RunDsList(nullptr, false, &count), kDsListConnected);
  EXPECT_EQ(s.chosen, "ChooseC");
  EXPECT_GE(count, 3);
  EXPECT_EQ(ds_.DBIisConnected("ChooseC"), 1);
  // Outside connect mode the new connection is not made active.
  EXPECT_EQ(ds_.DBIactiveConnection(), nullptr);
}

TEST_F(DsListTest, CancelAndFailedConnectionEmptyTheChosenName) {
  Add("ChooseOk");
  // The driver does not exist, so the source can be listed and chosen but connecting to it fails.
  // It bypasses Add and is therefore noted for removal by hand.
  sandbox_.AddSource("ChooseBroken", "NoSuchDriver", {});
  added_.push_back("ChooseBroken");

  t_.host.ExpectDialog("DSLIST").Click(IDCANCEL);
  DataSourceDialogs s(ds_, nullptr);
  // A stale name shows that the run itself empties the field, so callers can't mistake an earlier
  // choice for a new one.
  s.chosen = "left over";
  EXPECT_EQ(s.RunDsList(nullptr, true), kDsListCancelled);
  EXPECT_EQ(s.chosen, "");

  // A double click on a row takes it as OK would, so this also covers that way of choosing.
  t_.host.ExpectDialog("DSLIST").Do([](Dialog& d) {
    d.SelectText(ds_list::kList, "ChooseBroken");
    d.DoubleClick(ds_list::kList, d.Child(ds_list::kList)->cursel());
  });
  EXPECT_EQ(s.RunDsList(nullptr, true), kDsListFailed);
  EXPECT_EQ(s.chosen, "");
  EXPECT_EQ(ds_.DBIactiveConnection(), nullptr);
  ASSERT_FALSE(errors_.empty());
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the rest
  // of the message open.
  EXPECT_EQ(errors_.back().rfind("DB access: ", 0), 0u) << errors_.back();
}

TEST_F(DsListTest, PromptDataSourceResults) {
  Add("PromptA");
  Add("PromptB");
  char buf[40];

  // Arguments are checked before anything is shown.
  EXPECT_EQ(FileThrough(record_, PromptDataSource(ds_, nullptr, nullptr, 40)), 0);
  EXPECT_EQ(FileThrough(record_, PromptDataSource(ds_, nullptr, buf, 0)), 0);
  // Stops the test here if an entry is missing, since the next lines index into the vector.
  ASSERT_EQ(recorded_.size(), 2u);
  EXPECT_EQ(recorded_[0], "S Missing data-source argument");
  EXPECT_EQ(recorded_[1], "S Invalid result-buffer size");

  t_.host.ExpectDialog("DSLIST").Click(IDCANCEL);
  EXPECT_EQ(FileThrough(record_, PromptDataSource(ds_, nullptr, buf, sizeof buf)), 0);
  EXPECT_EQ(recorded_.back(), "C User canceled");

  // Connected: the active connection's name, cut to the caller's buffer.
  t_.host.ExpectDialog("DSLIST").SelectText(ds_list::kList, "PromptB").Click(IDOK);
  // The fill makes a stray write visible. With size 5, "Prom" takes indexes 0 to 3 and the
  // terminator index 4, so index 5 must still be 'x'.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(FileThrough(record_, PromptDataSource(ds_, nullptr, buf, 5)), 1);
  EXPECT_STREQ(buf, "Prom");
  EXPECT_EQ(buf[5], 'x') << "wrote past the given size";
  ASSERT_NE(ds_.DBIactiveConnection(), nullptr);
  EXPECT_EQ(ds_.DBIactiveConnection()->name, "PromptB");
}

TEST_F(DsListTest, ASingleUnconnectedSourceIsConnectedWithoutAsking) {
  Add("OnlyOne");
  // The shortcut needs exactly one unconnected source, which can't be promised when other tests
  // share the process, so the test is skipped if more are found.
  if (Unconnected() != std::vector<std::string>{"OnlyOne"})
    GTEST_SKIP() << "other tests of this process configured data sources";
  char buf[33];
  // No dialog is scripted: the one candidate is connected during the call and its name returned as
  // if it had been chosen.
  EXPECT_EQ(FileThrough(record_, PromptDataSource(ds_, nullptr, buf, sizeof buf)), 1);
  EXPECT_STREQ(buf, "OnlyOne");
  EXPECT_TRUE(t_.host.shown().empty()) << "the dialog ended before it was shown";
}

TEST_F(DsListTest, ConfigureSelectsTheSourceAddedInTheAdministrator) {
  Add("CfgA");
  Add("CfgB");
  int runs = 0;
  // The callback serves two purposes. With run false it is only asked whether an administrator
  // exists, and the 1 enables Configure; with run true it stands for the user adding a source.
  // Counting only the latter keeps the queries out of runs.
  SetOdbcAdministrator([&](bool run, Window*) {
    if (run) {
      ++runs;
      Add("CfgNew");
    }
    return 1;
  });
  t_.host.ExpectDialog("DSLIST")
      .Check([](const Dialog& d) { EXPECT_TRUE(d.Child(ds_list::kConfigure)->enabled()); })
      .SelectText(ds_list::kList, "CfgB")
      .Click(ds_list::kConfigure)
      .Check([](const Dialog& d) {
        const Window* list = d.Child(ds_list::kList);
        // The selection moves from CfgB to the source that was not there before Configure was
        // clicked, so the list must have been read again.
        EXPECT_EQ(list->ItemText(list->cursel()).value_or(""), "CfgNew");
        EXPECT_EQ(d.default_id(), IDOK);
      })
      .Click(IDCANCEL);
  DataSourceDialogs s(ds_, nullptr);
  EXPECT_EQ(s.RunDsList(nullptr, false), kDsListCancelled);
  EXPECT_EQ(runs, 1);
}

TEST_F(DsListTest, CompatibleOnlyListOffersConnectedSources) {
  Add("CompatA");
  Add("CompatB");
  ASSERT_EQ(ds_.DBIconnect("CompatA", false, true), 1) << LastError();
  // CompatA is both connected and active, so the test can show that it is still listed and that
  // picking another source leaves it active.
  ds_.DBIsetActive("CompatA");
  t_.host.ExpectDialog("DSLIST")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.text(), "Available Data Source Connections");
        std::vector<std::string> items = Items(d, ds_list::kList);
        EXPECT_NE(std::find(items.begin(), items.end(), "CompatA"), items.end());
        EXPECT_NE(std::find(items.begin(), items.end(), "CompatB"), items.end());
      })
      .SelectText(ds_list::kList, "CompatB")
      .Click(IDOK);
  DataSourceDialogs s(ds_, nullptr);
  std::string name, database;
  // Here 0 means a source was picked, and the name and database come back through the two strings.
  EXPECT_EQ(s.PickCompatibleDataSource(nullptr, false, name, database, 260), 0);
  EXPECT_EQ(name, "CompatB");
  EXPECT_NE(database.find("CompatB.db"), std::string::npos) << database;
  // The flag is down again after the call, so a later RunDsList on the same object gives the
  // ordinary list of unconnected sources.
  EXPECT_FALSE(s.compatibleOnly);
  EXPECT_EQ(ds_.DBIactiveConnection()->name, "CompatA");
}

TEST_F(DsListTest, CurConnectSelectsAndDisconnects) {
  Add("CurA");
  Add("CurB");
  ASSERT_EQ(ds_.DBIconnect("CurA", false, true), 1) << LastError();
  ASSERT_EQ(ds_.DBIconnect("CurB", false, true), 1) << LastError();
  ds_.DBIsetActive("CurA");

  t_.host.ExpectDialog("CURCONNECT")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.Child(IDOK)->text(), "&Select");
        EXPECT_EQ(Items(d, cur_connect::kList), (std::vector<std::string>{"CurA", "CurB"}));
        // Row 0 is CurA, the active connection, which can't be disconnected from here; row 1 is
        // CurB, which can. The script moves between the rows to show that the button follows the
        // selection and is not set just once.
        EXPECT_EQ(d.Child(cur_connect::kList)->cursel(), 0);
        EXPECT_FALSE(d.Child(cur_connect::kDisconnect)->enabled()) << "the active connection";
      })
      .Select(cur_connect::kList, 1)
      .Check([](const Dialog& d) { EXPECT_TRUE(d.Child(cur_connect::kDisconnect)->enabled()); })
      .Select(cur_connect::kList, 0)
      .Check([](const Dialog& d) { EXPECT_FALSE(d.Child(cur_connect::kDisconnect)->enabled()); })
      .Select(cur_connect::kList, 1)
      .Click(cur_connect::kDisconnect)
      .Check([](const Dialog& d) {
        // With CurB gone the selection falls on CurA, so Disconnect is disabled again, while Add
        // is enabled because CurB can now be connected.
        EXPECT_EQ(Items(d, cur_connect::kList), std::vector<std::string>{"CurA"});
        EXPECT_TRUE(d.Child(cur_connect::kAdd)->enabled());
        EXPECT_FALSE(d.Child(cur_connect::kDisconnect)->enabled());
      })
      .Click(IDOK);
  DataSourceDialogs s(ds_, nullptr);
  // The second argument turns on select mode, which labels the OK button "&Select"; without it the
  // button reads "&Close".
  EXPECT_EQ(s.RunCurConnect(nullptr, true), kCurConnectClosed);
  EXPECT_EQ(ds_.DBIisConnected("CurB"), 0);
  EXPECT_EQ(ds_.DBIactiveConnection()->name, "CurA");
}

TEST_F(DsListTest, CurConnectAddRunsDsListAndSelectsTheNewConnection) {
  Add("AddA");
  Add("AddB");
  ASSERT_EQ(ds_.DBIconnect("AddA", false, true), 1) << LastError();

  t_.host.ExpectDialog("CURCONNECT")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.Child(IDOK)->text(), "&Close");
        EXPECT_EQ(d.default_id(), cur_connect::kAdd);
        // AddA is connected but not active, so the rule that protects the active connection does
        // not apply to it.
        EXPECT_TRUE(d.Child(cur_connect::kDisconnect)->enabled()) << "nothing is active";
      })
      .Click(cur_connect::kAdd)
      .Check([](const Dialog& d) {
        const Window* list = d.Child(cur_connect::kList);
        EXPECT_EQ(list->ItemText(list->cursel()).value_or(""), "AddB");
      })
      .Click(IDOK);
  // Queued after CURCONNECT although it opens in the middle of that script, when Add is clicked.
  // It is expected to open even if AddB is the lone source left to connect.
  t_.host.ExpectDialog("DSLIST").SelectText(ds_list::kList, "AddB").Click(IDOK);
  DataSourceDialogs s(ds_, nullptr);
  EXPECT_EQ(s.RunCurConnect(nullptr, false), kCurConnectClosed);
  EXPECT_EQ(ds_.DBIisConnected("AddB"), 1);
  EXPECT_EQ(ds_.DBIactiveConnection(), nullptr) << "only select mode makes one active";
  EXPECT_EQ(t_.host.shown(), (std::vector<std::string>{"dialog CURCONNECT", "dialog DSLIST"}));
}

TEST_F(DsListTest, PickDataSourceThroughTheInstalledDialogs) {
  Add("PickA");
  Add("PickB");
  // PickDataSource shows no dialog of its own; it goes through ds_.dataSourceDialog, which this
  // call fills in.
  InstallDataSourceDialog(ds_, nullptr);
  // No connection yet: the configured data sources are offered and the chosen one connected.
  t_.host.ExpectDialog("DSLIST").SelectText(ds_list::kList, "PickB").Click(IDOK);
  EXPECT_EQ(ds_.PickDataSource(true), 0);
  ASSERT_NE(ds_.DBIactiveConnection(), nullptr);
  EXPECT_EQ(ds_.DBIactiveConnection()->name, "PickB");
  // With connections: the connected ones; a cancel leaves none active.
  t_.host.ExpectDialog("CURCONNECT").Click(IDCANCEL);
  // PickB was active before this call, so the cancel really clears it and doesn't just leave the
  // state as it was. The connection itself is what brings up CURCONNECT here in place of DSLIST.
  EXPECT_NE(ds_.PickDataSource(true), 0);
  EXPECT_EQ(ds_.DBIactiveConnection(), nullptr);
  // Without dialogs nothing is picked, which never reads as connected.
  ds_.dataSourceDialog = nullptr;
  EXPECT_EQ(ds_.PickDataSource(false), kDsListCancelled);
}

// The database library cannot list the data sources.
class NoSourceList : public ktw::qe::OdbcApi {
 public:
  // Only the listing call is replaced; everything else keeps the behaviour of OdbcApi. The output
  // arguments are left untouched, so the return code alone has to stop the caller.
  SQLRETURN DataSources(SQLHENV, SQLUSMALLINT, char*, SQLSMALLINT, SQLSMALLINT*, char*, SQLSMALLINT,
                        SQLSMALLINT*) override {
    return SQL_ERROR;
  }
};

TEST_F(DsListTest, AnUnreadableSourceListEndsWithoutConnecting) {
  Add("ListA");
  NoSourceList api;
  ktw::qe::SetOdbcApi(&api);
  DataSourceDialogs s(ds_, nullptr);
  // The list is read before the dialog is shown, so the failure gets a result of its own, apart
  // from cancel and failed connection, and no script is needed.
  EXPECT_EQ(s.RunDsList(nullptr, true), kDsListNoList);
  char buf[33] = "";
  EXPECT_EQ(FileThrough(record_, PromptDataSource(ds_, nullptr, buf, sizeof buf)), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_TRUE(recorded_.empty()) << "not a cancel: the layer filed the reason";
  ASSERT_FALSE(errors_.empty());
  EXPECT_NE(std::find(errors_.begin(), errors_.end(), "db access: error getting data source list"),
            errors_.end());
  EXPECT_TRUE(t_.host.shown().empty());
  ktw::qe::SetOdbcApi(nullptr);
}

}  // namespace
}  // namespace ktw::rt::testing
