// "NODSTABLES" for a named data source that need not be the active one: what it shows, and
// that anything but a working "&Configure..." gives up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/datasource/testing/datasource_fixture.h"
#include "runtime/dialogs/list_ds_tables.h"
#include "runtime/dialogs/message.h"
#include "runtime/dialogs/no_tables.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::rt::testing {
namespace {

using namespace ktw::ui;

class NoDsTablesTest : public DataSourceTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, because the sandbox and ds_ used below come from it.
    DataSourceTest::SetUp();
    sandbox_.AddSqlite("NoDsOther");
    // The active connection and the source named in the tests are kept different, so a flow that
    // showed or changed the active one by mistake would fail the name checks.
    UseSqlite("NoDsActive");
  }
  void TearDown() override {
    sandbox_.RemoveSource("NoDsActive");
    sandbox_.RemoveSource("NoDsOther");
    DataSourceTest::TearDown();
  }
  TestHost t_;
};

TEST_F(NoDsTablesTest, ShowsTheNamedSourceWithoutConnectAndCancelGivesUp) {
  t_.host.ExpectDialog("NODSTABLES")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.Child(no_tables::kDataSourceText)->text(), "NoDsOther");
        EXPECT_FALSE(
            d.Child(no_tables::kDatabaseText)->text().empty());  // its database (the SQLite file)
        EXPECT_EQ(d.Child(no_tables::kConnect), nullptr);
        ASSERT_NE(d.Child(no_tables::kConfigure), nullptr);
      })
      .Click(IDCANCEL);
  TableChooser s(ds_, nullptr);
  // One cached table stands in the chooser beforehand. Its count is still 1 after the cancel, so
  // giving up neither empties nor refills the cache.
  s.tableCache = {"\x01t\x01TABLE"};
  // A result of 1 means the flow gave up, unlike ChooseTableWork, where 1 reports a chosen table.
  EXPECT_EQ(s.NoDsTablesFlow(nullptr, "NoDsOther"), 1);
  EXPECT_EQ(s.tableCache.size(), 1u);
  ASSERT_NE(ds_.DBIactiveConnection(), nullptr);
  EXPECT_EQ(ds_.DBIactiveConnection()->name, "NoDsActive");
}

TEST_F(NoDsTablesTest, ConfigureWithoutASetupLibraryIsShownAndGivesUp) {
  // Only one click is scripted for this dialog, so once the message is closed the flow has to end
  // without waiting for another button.
  t_.host.ExpectDialog("NODSTABLES").Click(no_tables::kConfigure);
  t_.host.ExpectDialog("DEx_Mess")
      .Check([](const Dialog& d) {
        EXPECT_EQ(d.Child(dialogs::kMessageText)->text(),
                  "Unable to find or load the setup DLL for NoDsOther");
      })
      .Click(IDOK);
  TableChooser s(ds_, nullptr);
  EXPECT_EQ(s.NoDsTablesFlow(nullptr, "NoDsOther"), 1);
}

}  // namespace
}  // namespace ktw::rt::testing
