// The runtime library's dialogs on the desktop: with one window model per process, a chooser
// the library runs shows on the caller's host.
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "ktrpt32.h"
#include "qt_fixture.h"
#include "testing/reportbuilder.h"

namespace ktw::ui {
namespace {

namespace fs = std::filesystem;
using testing::QtHostTest;

constexpr int kPickList = 200;  // the picker's list of reports

class RuntimeDialogs : public QtHostTest {
 protected:
  void SetUp() override {
    QtHostTest::SetUp();
    const char* root = std::getenv("KTW_ROOT");
    dir_ = fs::path(root ? root : fs::temp_directory_path().string()) / "runtime-dialogs";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  fs::path dir_;
};

TEST_F(RuntimeDialogs, TheReportPickerListsTheLibrarySortedAndHandsBackTheRowClicked) {
  const fs::path lib = dir_ / "PICK.RP6";
  ktw::testing::ReportBuilder report;
  report.Description("A report").DataSource("Nowhere").MasterTable("T");
  ASSERT_EQ(ktw::testing::WriteLibraryFile(lib, 8, 128,
                                           {{"Zeta", report}, {"alpha", report}, {"Beta", report}}),
            0);
  QStringList shown;
  std::string title;
  host_->set_shown_hook([&](Dialog* d, QWidget& top) {
    if (d == nullptr) {
      // Whatever the library says after the pick (the data source is not there) is answered.
      if (auto* box = qobject_cast<QMessageBox*>(&top)) box->defaultButton()->click();
      return;
    }
    if (d->template_name() != "DREPPICK") return;
    title = top.windowTitle().toStdString();
    auto* list = Widget<QListWidget>(*d, kPickList);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    QTest::mouseClick(Widget<QPushButton>(*d, IDOK), Qt::LeftButton);
  });
  char libBuf[261] = "", repBuf[261] = "", dsBuf[64] = "";
  lib.string().copy(libBuf, sizeof libBuf - 1);
  const int32_t h = chooseReport("Pick a report", libBuf, sizeof libBuf, repBuf, sizeof repBuf, "",
                                 "", dsBuf, sizeof dsBuf);
  if (h) endReport(h);
  EXPECT_EQ(shown, (QStringList{"alpha", "Beta", "Zeta"}));
  EXPECT_EQ(title, FindTemplate("DREPPICK")->caption);
  EXPECT_STREQ(repBuf, "Beta");
}

}  // namespace
}  // namespace ktw::ui
