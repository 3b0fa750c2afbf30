// The General page's report chooser over the real libktrpt32.so, bound as the control binds
// it: the runtime's dialogs run on the test's scripted host (one window model per process)
// over report files written by the report builder and a SQLite data source.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <sqlite3.h>

#include "control/bridge/runtime_api.h"
#include "outside/qe/testing/odbc_sandbox.h"
#include "runtime/dialogs/list_tables.h"
#include "page_fixture.h"
#include "platform/paths.h"
#include "platform/roots.h"
#include "runtime/dialogs/report_file.h"
#include "testing/reportbuilder.h"

namespace {

using namespace ktw::control::pages;
using namespace ktw::control::pages::testing;
using namespace ktw::ui;
namespace fs = std::filesystem;

// Runs two choosers against the real runtime library instead of the fake table, with a temporary
// directory as KTW_ROOT. SetUp prepares the directory, binds the library and points site.api at
// the binding; TearDown restores the variable and deletes the directory. The tests build their
// pages in the body, after SetUp, so that they get the real table. Clicking a chooser opens the
// runtime's dialog while the sheet is still running, so each test scripts both dialogs on one
// host.
struct RealRuntimeTest : PageTest {
  fs::path root;
  std::string oldRoot;
  // Holds the table site.api points to, so it must last as long as a page can call it.
  ktw::control::bridge::RuntimeBinding binding;

  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char tmpl[] = "/tmp/ktw-pages-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    if (const char* old = getenv("KTW_ROOT")) oldRoot = old;
    setenv("KTW_ROOT", root.c_str(), 1);
    ASSERT_TRUE(ktw::platform::EnsureRoots());
    fs::create_directories(root / "data");
    binding = ktw::control::bridge::BindRuntimeLibraryFrom({KTW_PRODUCT_DIR});
    ASSERT_TRUE(binding.ok()) << binding.failure;
    site.api = &binding.api;
  }
  void TearDown() override {
    if (oldRoot.empty()) unsetenv("KTW_ROOT");
    else setenv("KTW_ROOT", oldRoot.c_str(), 1);
    // With an error_code, remove_all reports a file system failure there instead of throwing out
    // of TearDown.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

TEST_F(RealRuntimeTest, TheRuntimesReportDialogChoosesTheReportOnThisHost) {
  ktw::testing::ReportBuilder report;
  report.DataSource("DS1").MasterTable("CUST");
  const fs::path file = root / "data" / "sales.ktw";
  ASSERT_EQ(report.WriteCompoundFile(file), 0u);
  const std::string path = ktw::platform::PathMapper::ToSystem(file);

  auto page = MakeGeneralPage(site);
  t.host.ExpectDialog(kPropertySheetTemplate)
      .Do([](Dialog& s) { PageOf(s).Click(general::kChooseReport); })
      .Check([](const Dialog& s) {
        EXPECT_NE(PropertySheet::Of(s)->ActivePage()->Child(general::kReportName)->text(), "");
      })
      .Click(IDOK);
  t.host.ExpectDialog(ktw::rt::kReportFileTemplate).Type(ktw::rt::kFileNameEdit, path).Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  // The file name may end up in either property, so both are joined and searched.
  EXPECT_NE((Text("ReportLibrary") + "|" + Text("ReportName")).find("sales.ktw"), std::string::npos)
      << Text("ReportLibrary") << "|" << Text("ReportName");
  // The test sets DS1 nowhere but in the report file, so the value must have come from there
  // through the chooser.
  EXPECT_EQ(Text("DataSource"), "DS1");
}

}  // namespace

namespace {

// The Database page's table chooser over a SQLite data source of the ODBC sandbox: the
// runtime's table list runs on this host too.
TEST_F(RealRuntimeTest, TheMasterTableIsChosenFromTheReportsDataSource) {
  auto& sandbox = ktw::qe::testing::OdbcSandbox::Shared();
  const fs::path db = sandbox.AddSqlite("PagesTables");
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
  // Two tables let the test pick orders, which differs from the report's own customers, so the
  // result shows the choice and not the default.
  sqlite3_exec(conn, "create table customers (id integer); create table orders (id integer);",
               nullptr, nullptr, nullptr);
  sqlite3_close(conn);
  ktw::testing::ReportBuilder report;
  report.DataSource("PagesTables").MasterTable("customers");
  const fs::path file = root / "data" / "tables.ktw";
  ASSERT_EQ(report.WriteCompoundFile(file), 0u);
  Put("ReportName", ktw::automation::Variant::Bstr(ktw::platform::PathMapper::ToSystem(file)));

  auto page = MakeDatabasePage(site);
  t.host.ExpectDialog(kPropertySheetTemplate)
      .Do([](Dialog& s) { PageOf(s).Click(database::kChooseTable); })
      .Click(IDOK);
  t.host.ExpectDialog("LISTTABLES").SelectText(ktw::rt::list_tables::kTableList, "orders").Click(IDOK);
  EXPECT_EQ(RunSheet(*page), IDOK);
  EXPECT_EQ(Text("MasterTable"), "orders");
  // The sandbox comes from Shared(), so the source is removed rather than left behind for its
  // other users.
  sandbox.RemoveSource("PagesTables");
}

}  // namespace
