// The active-connection switch: whatever happens inside the scope, the connection active
// before it is active again after it, or none when that connection is gone.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "runtime/datasource/active_connection.h"
#include "runtime/datasource/testing/datasource_fixture.h"

namespace ktw::rt::testing {
namespace {

// Runs a table of cases through a scoped switch to a second SQLite connection and checks which
// connection is active afterwards. The fixture starts with both sources connected and SwitchMain
// active, and the loop restores that state before each case. The switch lives in a try block, so
// its destructor has run before the checks that follow the block.
class ActiveConnectionSwitchTest : public DataSourceTest {
 protected:
  void SetUp() override {
    DataSourceTest::SetUp();
    sandbox_.AddSqlite("SwitchAux");
    UseSqlite("SwitchMain");
    ASSERT_EQ(ds_.DBIconnect("SwitchAux", false, true), 1) << LastError();
    ds_.DBIsetActive("SwitchMain");
  }
  void TearDown() override {
    // Nothing stays active while the two connections are dropped, and both must be gone before
    // their sources are removed.
    ds_.DBIsetActive(nullptr);
    ds_.DBIdisconnect("SwitchAux");
    ds_.DBIdisconnect("SwitchMain");
    sandbox_.RemoveSource("SwitchAux");
    sandbox_.RemoveSource("SwitchMain");
    DataSourceTest::TearDown();
  }
  std::string Active() {
    DataSourceConnection* a = ds_.DBIactiveConnection();
    return a ? a->name : "(none)";
  }
};

TEST_F(ActiveConnectionSwitchTest, TheConnectionBeforeComesBackHoweverTheScopeEnds) {
  enum class Inside { Nothing, Throw, DisconnectPrevious, RestoreEarlyThenActivateNone };
  struct Case {
    const char* name;
    bool noneBefore;
    Inside inside;
    const char* after;
    // One run on entry and one on restoring make 2. An early Restore() uses up the second run, so
    // the destructor adds none.
    int changes;  // runs of the change callback
  };
  const Case cases[] = {
      {"scope ends", false, Inside::Nothing, "SwitchMain", 2},
      {"exception leaves the scope", false, Inside::Throw, "SwitchMain", 2},
      {"previous disconnected inside", false, Inside::DisconnectPrevious, "(none)", 2},
      {"none active before", true, Inside::Nothing, "(none)", 2},
      {"restored early, then changed by the scope", false, Inside::RestoreEarlyThenActivateNone,
       "(none)", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case that disconnects SwitchMain leaves it missing for the next one, which would then
    // have no previous connection to return to.
    if (!ds_.DBIfindConnection("SwitchMain")) {
      ASSERT_EQ(ds_.DBIconnect("SwitchMain", false, true), 1) << LastError();
    }
    ds_.DBIsetActive(c.noneBefore ? nullptr : "SwitchMain");
    int changes = 0;
    try {
      ActiveConnectionSwitch on(ds_, "SwitchAux", [&changes] { ++changes; });
      EXPECT_EQ(Active(), "SwitchAux");
      EXPECT_EQ(changes, 1);
      switch (c.inside) {
        case Inside::Nothing:
          break;
        case Inside::Throw:
          throw std::runtime_error("left by an exception");
        case Inside::DisconnectPrevious:
          ASSERT_EQ(ds_.DBIdisconnect("SwitchMain"), 1) << LastError();
          break;
        case Inside::RestoreEarlyThenActivateNone:
          on.Restore();
          EXPECT_TRUE(on.restored());
          EXPECT_EQ(Active(), "SwitchMain");
          // After Restore() the switch no longer owns the choice: the destructor must leave this
          // null in place, hence "(none)" rather than SwitchMain.
          ds_.DBIsetActive(nullptr);
          break;
      }
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Active(), c.after);
    EXPECT_EQ(changes, c.changes);
    EXPECT_NE(ds_.DBIfindConnection("SwitchAux"), nullptr) << "the switch disconnects nothing";
  }
}

}  // namespace
}  // namespace ktw::rt::testing
