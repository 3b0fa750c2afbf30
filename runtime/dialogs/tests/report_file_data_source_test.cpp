// Review of the report choosers: the file dialog's data-source reader (a report that is open in
// the same document answers with the live connection), F1, and the picker's owner.
#include <gtest/gtest.h>

#include <string>

#include "doclib/KvDoc.h"
#include "outside/qe/testing/odbc_sandbox.h"
#include "platform/paths.h"
#include "platform/storage.h"
#include "platform/text.h"
#include "runtime/api/testing/open_fixture.h"
#include "runtime/datasource/datasource.h"
#include "runtime/datasource/document_link.h"
#include "runtime/dialogs/message.h"
#include "runtime/dialogs/report_file.h"
#include "ui/testing/scripted_gtest.h"

namespace {

using namespace ktw::rt;
using ktw::testing::ReportBuilder;
namespace plat = ktw::platform;

class ReviewReportChoosers : public OpenFixture {
 protected:
  void SetUp() override {
    OpenFixture::SetUp();
    sandbox_.AddSqlite("review_live");
  }
  void TearDown() override {
    sandbox_.RemoveSource("review_live");
    OpenFixture::TearDown();
  }
  ktw::qe::testing::OdbcSandbox& sandbox_ = ktw::qe::testing::OdbcSandbox::Shared();
};

TEST_F(ReviewReportChoosers, AReportHeldOpenInTheDocumentShowsTheActiveConnection) {
  const std::string path =
      WriteCompound("held.ktw", ReportBuilder().DataSource("StoredName").MasterTable("T"));
  const std::string other =
      WriteCompound("other.ktw", ReportBuilder().DataSource("OtherName").MasterTable("T"));
  const int32_t h = Export_getNewReportHandle("test");
  ASSERT_GT(h, 0);
  CKvDoc* doc = Handle(h)->document();
  KvDataSourceState* ds = DataSourceStateOf(doc);
  ASSERT_NE(ds, nullptr);
  ASSERT_EQ(ds->DBIconnect("review_live", false, true), 1);
  ds->DBIsetActive("review_live");

  // Readable: the report's own record answers, whatever is connected.
  ReportSourceInfo info;
  ASSERT_TRUE(GetReportDataSource(doc, path, info));
  EXPECT_EQ(info.dataSource, "StoredName");

  // Held open (exclusively) while it is the document's own report: the live connection.
  plat::StgStatus status = plat::STG_OK;
  auto held = plat::CompoundFile::Open(plat::HostPath(path), plat::StgAccess::Read,
                                       plat::StgShare::Exclusive, &status);
  ASSERT_TRUE(held);
  ktw::platform::CopyToBufferPadded(path, doc->WorkReportPath(), CKvDoc::kWorkPathSize);
  ASSERT_TRUE(GetReportDataSource(doc, path, info));
  EXPECT_EQ(info.dataSource, "review_live");
  EXPECT_EQ(info.connectString.find("PWD"), std::string::npos) << "no login in the text";

  // Held open but another document's report: nothing to show.
  ktw::platform::CopyToBufferPadded(other, doc->WorkReportPath(), CKvDoc::kWorkPathSize);
  EXPECT_FALSE(GetReportDataSource(doc, path, info));
  EXPECT_EQ(info.dataSource, "");
  held.reset();
  EXPECT_EQ(Export_endReport(h), 1);
}

TEST_F(ReviewReportChoosers, F1KeepsTheReportChoosersOpen) {
  const std::string lib =
      WriteLibrary("H.RP6", {{"R", ReportBuilder().DataSource("A").MasterTable("T")}});
  ktw::ui::TestHost t;
  auto open = [](const ktw::ui::Dialog& d) { EXPECT_FALSE(d.ended()); };
  t.host.ExpectDialog(kReportFileTemplate).Key(ktw::ui::VK_F1).Check(open).Click(ktw::ui::IDCANCEL);
  t.host.ExpectDialog("DREPPICK").Key(ktw::ui::VK_F1).Check(open).Click(ktw::ui::IDCANCEL);
  EXPECT_EQ(Choose("", ""), 0);
  EXPECT_EQ(LastError(0).letter, 'C');
  EXPECT_EQ(Choose(lib, ""), 0);
  EXPECT_EQ(LastError(0).letter, 'C');
  EXPECT_EQ(t.host.beeps(), 0);
}

TEST_F(ReviewReportChoosers, ThePickerIsOwnedByTheActiveWindow) {
  const std::string lib =
      WriteLibrary("O.RP6", {{"R", ReportBuilder().DataSource("A").MasterTable("T")}});
  ktw::ui::TestHost t;
  const ktw::ui::Window* outer = nullptr;
  int32_t h = 0;
  // chooseReport called while a dialog of the caller's is up (here: the message dialog).
  t.host.ExpectDialog("DEx_Mess").Do([&](ktw::ui::Dialog& d) {
    outer = &d;
    h = Choose(lib, "");
    d.EndDialog(1);
  });
  t.host.ExpectDialog("DREPPICK")
      .Check([&](const ktw::ui::Dialog& d) { EXPECT_EQ(d.owner(), outer); })
      .Click(ktw::ui::IDOK);
  ktw::dialogs::ShowMessageDialog(nullptr, nullptr, "outer", "", 0);
  EXPECT_GT(h, 0) << LastError(0).message;
  EXPECT_EQ(Export_endReport(h), 1);
}

}  // namespace
