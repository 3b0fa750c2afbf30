// The General page's report chooser over the real libktrpt32.so, bound as the control binds
// it: the runtime's report file dialog runs on the test's scripted host (one window model per
// process) over a report file written by the report builder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "control/bridge/runtime_api.h"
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

struct RealRuntimeTest : PageTest {
  fs::path root;
  std::string oldRoot;
  ktw::control::bridge::RuntimeBinding binding;

  void SetUp() override {
    char tmpl[] = "/tmp/ktw-pages-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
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
  EXPECT_NE((Text("ReportLibrary") + "|" + Text("ReportName")).find("sales.ktw"), std::string::npos)
      << Text("ReportLibrary") << "|" << Text("ReportName");
  EXPECT_EQ(Text("DataSource"), "DS1");
}

}  // namespace
