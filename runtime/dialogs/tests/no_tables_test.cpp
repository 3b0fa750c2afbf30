// "NOTABLES" over an empty SQLite data source: "&Configure..." through the driver's setup
// (faked: it creates a table, fails, or leaves a data source that can no longer be reached),
// and "Co&nnect..." cancelled.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/failure.h"
#include "runtime/datasource/testing/datasource_fixture.h"
#include "runtime/datasource/testing/fake_odbc.h"
#include "runtime/datasource/testing/filing.h"
#include "runtime/dialogs/data_source_list.h"
#include "runtime/dialogs/list_tables.h"
#include "runtime/dialogs/message.h"
#include "runtime/dialogs/no_tables.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::rt::testing {
namespace {

using namespace ktw::ui;
using Strings = std::vector<std::string>;

// Runs the whole table choice over a data source without tables. The fake api_ plays the driver's
// setup, and every outcome filed through record_ ends up in recorded_, so a test can check both
// the return value and the error that went with it.
class NoTablesPathsTest : public DataSourceTest {
 protected:
  void SetUp() override {
    DataSourceTest::SetUp();
    UseSqlite("PathsBare");
    ktw::qe::SetOdbcApi(&api_);
    // Each outcome becomes one string of letter, space and message, such as "C User canceled",
    // which can be compared whole or by its beginning.
    record_ = [this](ktw::rt::ErrorLetter e, const std::string& m) {
      const char l = ktw::rt::LetterChar(e);
      recorded_.push_back(std::string(1, l) + " " + m);
    };
  }
  void TearDown() override {
    DataSourceTest::TearDown();
    sandbox_.RemoveSource("PathsBare");
    std::error_code ec;
    // A test may have turned the database file into a folder. An empty file_ means no test set it,
    // and the error_code overload keeps a failed removal from throwing during teardown.
    if (!file_.empty() && std::filesystem::is_directory(file_, ec))
      std::filesystem::remove(file_, ec);
  }
  int Choose(char* table, int32_t size) {
    // FileThrough hands a failure to record_ and yields the plain int the tests compare: 1 for a
    // chosen table, 0 otherwise.
    return FileThrough(record_, ChooseTableWork(ds_, nullptr, table, size, nullptr, 0));
  }

  FakeServerApi api_;
  std::filesystem::path file_;
  TestHost t_;
  Strings recorded_;
  ErrorRecorder record_;
};

TEST_F(NoTablesPathsTest, ConfiguredSourceIsConnectedAgainAndListed) {
  api_.configure = [](const std::string&, const std::string&) {
    // The table is created by source name and not through ds_, so the chooser can only learn of it
    // by listing the tables again. The result of the statement doubles as the setup's success.
    return ExecOnDataSource("PathsBare", "create table added (id integer)");
  };
  t_.host.ExpectDialog("NOTABLES").Click(no_tables::kConfigure);
  t_.host.ExpectDialog("LISTTABLES")
      .Check(
          [](const Dialog& d) { EXPECT_EQ(Items(d, list_tables::kTableList), Strings{"added"}); })
      .Click(IDOK);
  char table[32] = "";
  EXPECT_EQ(Choose(table, sizeof table), 1);
  EXPECT_STREQ(table, "added");
  // The fake notes the driver name and the attributes joined by a bar, and the single entry shows
  // the setup ran once.
  EXPECT_EQ(api_.configured, Strings{"SQLite3|DSN=PathsBare"});
  ASSERT_NE(ds_.DBIactiveConnection(), nullptr);
  EXPECT_EQ(ds_.DBIactiveConnection()->name, "PathsBare");
  EXPECT_EQ(ds_.DBIconnectionCount(), 1) << "the old connection was dropped";
  EXPECT_TRUE(recorded_.empty());
}

TEST_F(NoTablesPathsTest, ConfigureThatFailsOrLosesTheSourceEndsTheDialog) {
  struct Case {
    bool setupLoads;
    const char* shown;     // the stop message ("" none)
    const char* recorded;  // prefix of the recorded outcome
  };
  const Case cases[] = {
      {false, "Unable to find or load the setup DLL for PathsBare", "C User canceled"},
      // The setup left a data source that cannot be connected again: a database error.
      {true, "", "D DB access: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    recorded_.clear();
    // Each case ends with nothing active, so the second one has to connect again before it can
    // start. The first still has the connection from SetUp.
    if (!ds_.DBIactiveConnection()) UseSqlite("PathsBare");
    file_ = sandbox_.dir() / "PathsBare.db";
    // Capturing by reference is fine because the callback runs inside Choose, while c and file_
    // still hold this case's values.
    api_.configure = [&](const std::string&, const std::string&) {
      if (c.setupLoads) {
        // Its database file replaced by a folder, which the driver cannot open.
        std::filesystem::remove(file_);
        std::filesystem::create_directory(file_);
      }
      return c.setupLoads;
    };
    t_.host.ExpectDialog("NOTABLES").Click(no_tables::kConfigure);
    // The message dialog is scripted only where a text is expected. In the second case the setup
    // reports success, and the failure comes from connecting again.
    if (*c.shown)
      t_.host.ExpectDialog("DEx_Mess")
          .Check(
              [&](const Dialog& d) { EXPECT_EQ(d.Child(dialogs::kMessageText)->text(), c.shown); })
          .Click(IDOK);
    char table[32] = "";
    EXPECT_EQ(Choose(table, sizeof table), 0);
    ASSERT_EQ(recorded_.size(), 1u);
    // rfind from position 0 tests for a prefix, since the driver's own wording follows "D DB
    // access: " and is not fixed.
    EXPECT_EQ(recorded_[0].rfind(c.recorded, 0), 0u) << recorded_[0];
    EXPECT_EQ(ds_.DBIactiveConnection(), nullptr);
    EXPECT_EQ(ds_.DBIisConnected("PathsBare"), 0);
    // A dialog left over in the script would be taken for one of the next case, so each case must
    // use up its own.
    EXPECT_EQ(t_.host.pending(), 0u);
  }
}

TEST_F(NoTablesPathsTest, ConnectCancelledEndsAsCancelWithNothingActive) {
  // "Co&nnect..." needs the data source dialog installed to have a "CURCONNECT" to open.
  InstallDataSourceDialog(ds_, nullptr);
  t_.host.ExpectDialog("NOTABLES").Click(no_tables::kConnect);
  t_.host.ExpectDialog("CURCONNECT").Click(IDCANCEL);
  char table[32] = "";
  EXPECT_EQ(Choose(table, sizeof table), 0);
  // Cancelling the inner dialog ends the outer one as well: "NOTABLES" gets no second click, and
  // the cancel is recorded once, not once per dialog.
  EXPECT_EQ(recorded_, Strings{"C User canceled"});
  EXPECT_EQ(ds_.DBIactiveConnection(), nullptr);
  EXPECT_EQ(t_.host.shown(), (Strings{"dialog NOTABLES", "dialog CURCONNECT"}));
}

}  // namespace
}  // namespace ktw::rt::testing
