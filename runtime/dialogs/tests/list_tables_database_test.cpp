// The database combo of the table dialog against a PostgreSQL server of the test's own: the
// connection's database found and selected without a switch, and a database list the server cannot
// give shown as a stop message. Skipped with a message when the server binaries are not installed.
#include <gtest/gtest.h>

#include <string>

#include "runtime/datasource/testing/pg_fixture.h"
#include "runtime/dialogs/list_tables.h"
#include "runtime/dialogs/message.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::rt::testing {
namespace {

using namespace ktw::ui;

class PgDatabaseComboTest : public PgDataSourceTest {
 protected:
  void SetUp() override {
    PgDataSourceTest::SetUp();
    if (IsSkipped()) return;
    ds_.sqlIniPath = KTW_SOURCE_DIR "/runtime/ktwsql.ini";
    sandbox_.AddSource("pgdbs", "PostgreSQL",
                       {{"Servername", "127.0.0.1"},
                        {"Port", std::to_string(server_->port())},
                        {"Database", "postgres"},
                        {"Username", "postgres"}});
    ASSERT_EQ(ds_.DBIuseDataSource("pgdbs"), 1) << LastError();
  }
  void TearDown() override {
    if (ServerUp()) sandbox_.RemoveSource("pgdbs");
    PgDataSourceTest::TearDown();
  }
};

TEST_F(PgDatabaseComboTest, RequestedOrCurrentDatabaseIsSelectedWithoutASwitch) {
  TestHost t;
  for (const char* requested : {"postgres.public.cust", "public.cust"}) {
    TableChooser s(ds_, nullptr);
    s.SplitTableName(requested);
    s.tableCache = {
        "public\x01"
        "cust\x01TABLE"};
    s.databaseCache = {"other", "postgres"};  // a list filled before
    Window combo(list_tables::kDatabaseCombo, WindowClass::ComboBox);
    EXPECT_EQ(s.SyncDatabase(&combo), 1) << requested;
    EXPECT_EQ(s.currentDatabase, "postgres") << requested;
    EXPECT_EQ(s.openingDatabase, "postgres") << requested;
    EXPECT_EQ(s.database, "postgres") << requested;
    ASSERT_EQ(combo.count(), 2) << requested;
    EXPECT_EQ(combo.ItemText(combo.cursel()).value_or(""), "postgres") << requested;
    // No switch happened, so the lists of the database stay.
    EXPECT_EQ(s.tableCache.size(), 1u) << requested;
    EXPECT_EQ(s.owner, "public") << requested;
  }
}

TEST_F(PgDatabaseComboTest, DatabaseListTheServerCannotGiveIsAStopMessage) {
  TestHost t;
  t.host.ExpectDialog("DEx_Mess")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.Child(dialogs::kMessageText)->text(), "Cannot fetch database names");
      })
      .Click(IDOK);
  TableChooser s(ds_, nullptr);
  Window combo(list_tables::kDatabaseCombo, WindowClass::ComboBox);
  EXPECT_EQ(s.SyncDatabase(&combo), 0);
  EXPECT_EQ(combo.count(), 0);
  EXPECT_TRUE(s.databaseCache.empty());
  EXPECT_EQ(ds_.lastMessage(), "Cannot fetch database names");
}

}  // namespace
}  // namespace ktw::rt::testing
