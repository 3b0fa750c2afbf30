// Review of the data-source dialogs: where they stand on the screen, what the ODBC
// administrator is handed, and where its library comes from.
#include <gtest/gtest.h>
#include <odbcinst.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/datasource/testing/datasource_fixture.h"
#include "runtime/dialogs/data_source_list.h"
#include "ui/host.h"
#include "ui/modal.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::rt::testing {
namespace {

using namespace ktw::ui;

class ReviewDsListTest : public DataSourceTest {
 protected:
  void TearDown() override {
    SetOdbcAdministrator(nullptr);
    SetOdbcInstallerCall(nullptr);
    for (const std::string& n : added_) sandbox_.RemoveSource(n);
    DataSourceTest::TearDown();
  }
  void Add(const std::string& dsn) {
    sandbox_.AddSqlite(dsn);
    added_.push_back(dsn);
  }
  std::vector<std::string> added_;
};

// Centred as the runtime centres its dialogs: the middle of the screen, x on a multiple of 8.
void ExpectCentred(const Dialog& d) {
  const SystemMetrics& m = CurrentHost().metrics();
  const Rect& r = d.rect();
  EXPECT_GT(r.cx, 0);
  EXPECT_EQ(r.x % 8, 0) << r.x;
  EXPECT_LE(std::abs(r.x + r.cx / 2 - m.cxScreen / 2), 8) << r.x << " width " << r.cx;
  EXPECT_EQ(r.y, (m.cyScreen - r.cy) / 2);
}

TEST_F(ReviewDsListTest, BothDialogsAreCentredOnTheScreen) {
  Add("CentreA");
  Add("CentreB");
  ASSERT_EQ(ds_.DBIconnect("CentreA", false, true), 1) << LastError();
  TestHost t;
  t.host.ExpectDialog("DSLIST").Check(ExpectCentred).Click(IDCANCEL);
  t.host.ExpectDialog("CURCONNECT").Check(ExpectCentred).Click(IDCANCEL);
  DataSourceDialogs s(ds_, nullptr);
  EXPECT_EQ(s.RunDsList(nullptr, false), kDsListCancelled);
  EXPECT_EQ(s.RunCurConnect(nullptr, true), kCurConnectCancelled);
}

TEST_F(ReviewDsListTest, F1IsTakenAndIgnoredAndTheNestedListSharesOneHook) {
  Add("HelpA");
  Add("HelpB");
  ASSERT_EQ(ds_.DBIconnect("HelpA", false, true), 1) << LastError();
  TestHost t;
  auto stillOpen = [](const Dialog& d) {
    EXPECT_FALSE(d.ended());
    EXPECT_TRUE(HelpHookInstalled());
  };
  t.host.ExpectDialog("CURCONNECT")
      .Key(VK_F1)
      .Check(stillOpen)
      .Click(cur_connect::kAdd)
      .Check([](const Dialog&) {
        EXPECT_TRUE(HelpHookInstalled()) << "the nested list's end keeps the outer hook";
        EXPECT_EQ(HelpHookNesting(), 1);
      })
      .Click(IDCANCEL);
  t.host.ExpectDialog("DSLIST").Key(VK_F1).Check(stillOpen).Click(IDCANCEL);
  DataSourceDialogs s(ds_, nullptr);
  EXPECT_EQ(s.RunCurConnect(nullptr, false), kCurConnectCancelled);
  EXPECT_EQ(HelpHookNesting(), 0);
  EXPECT_FALSE(HelpHookInstalled());
}

// A host that can show other programs' windows (a desktop), unlike the headless and scripted
// ones: the administrator is offered there.
class DesktopHost : public Host {
 public:
  bool HasInteractiveUser() const override { return true; }
  void RunModal(Dialog&) override {}
  int MessageBox(Window*, std::string_view, std::string_view, uint32_t) override { return 1; }
};

TEST(OdbcAdministrator, TheInstallerIsHandedItsOwnWindowRecordNotOurs) {
  if (OdbcInstallerPath().empty()) GTEST_SKIP() << "unixODBC's installer library is not installed";
  DesktopHost desktop;
  ScopedHost scope(desktop);
  Window parent(0, WindowClass::Dialog, "DSLIST");

  std::string loaded;
  void* handed = reinterpret_cast<void*>(1);
  ODBCINSTWND seen{};
  SetOdbcInstallerCall([&](const std::string& path, void* window) {
    loaded = path;
    handed = window;
    if (window) seen = *static_cast<ODBCINSTWND*>(window);
  });
  EXPECT_EQ(RunOdbcAdministrator(false, &parent), 1);
  EXPECT_TRUE(loaded.empty()) << "nothing is loaded or run only to ask";
  EXPECT_EQ(RunOdbcAdministrator(true, &parent), 1);
  EXPECT_EQ(loaded, OdbcInstallerPath());
  // unixODBC reads its HWND as an ODBCINSTWND: an empty plugin name lets unixODBC's own
  // settings choose the UI, and no toolkit window of ours is passed on.
  ASSERT_NE(handed, nullptr);
  EXPECT_NE(handed, static_cast<void*>(&parent));
  EXPECT_EQ(seen.szUI[0], '\0');
  EXPECT_EQ(seen.hWnd, nullptr);
  SetOdbcInstallerCall(nullptr);

  // The real library, with a UI plugin that does not exist: nothing is shown, nothing breaks.
  const char* old = std::getenv("ODBCINSTUI");
  const std::string saved = old ? old : "";
  setenv("ODBCINSTUI", "ktw_no_such_odbc_ui", 1);
  EXPECT_EQ(RunOdbcAdministrator(true, &parent), 1);
  if (old)
    setenv("ODBCINSTUI", saved.c_str(), 1);
  else
    unsetenv("ODBCINSTUI");
}

TEST(OdbcAdministrator, InstallerComesFromTheSystemLibrariesNotTheCurrentFolderOrPath) {
  char tmpl[] = "/tmp/ktw-odbcinst-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::filesystem::path dir = tmpl;
  std::ofstream(dir / "libodbcinst.so.2") << "decoy";
  const std::filesystem::path cwd = std::filesystem::current_path();
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  std::filesystem::current_path(dir);
  setenv("PATH", dir.c_str(), 1);

  const std::string path = OdbcInstallerPath();

  std::filesystem::current_path(cwd);
  setenv("PATH", savedPath.c_str(), 1);
  std::filesystem::remove_all(dir);
  if (path.empty()) GTEST_SKIP() << "unixODBC's installer library is not installed";
  const std::filesystem::path p = path;
  EXPECT_TRUE(p.is_absolute()) << path;
  EXPECT_EQ(p.filename(), "libodbcinst.so.2");
  EXPECT_NE(p.parent_path(), dir);
  EXPECT_TRUE(std::filesystem::is_regular_file(p)) << path;
}

TEST(OdbcAdministrator, HeadlessAndScriptedHostsReportItUnavailable) {
  int calls = 0;
  SetOdbcInstallerCall([&](const std::string&, void*) { ++calls; });
  {
    TestHost t;
    EXPECT_EQ(RunOdbcAdministrator(false, nullptr), 0);
    EXPECT_EQ(RunOdbcAdministrator(true, nullptr), 0);
  }
  EXPECT_EQ(RunOdbcAdministrator(true, nullptr), 0) << "the process's default host is headless";
  EXPECT_EQ(calls, 0);
  SetOdbcInstallerCall(nullptr);
}

}  // namespace
}  // namespace ktw::rt::testing
