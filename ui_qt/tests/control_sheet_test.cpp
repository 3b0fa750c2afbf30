// The report control's property sheet drawn on the desktop: the control is made through the
// registry as a form designer would make it, and its properties verb shows the sheet on this
// process's host.
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <algorithm>
#include <filesystem>

#include "automation/create_object.h"
#include "automation/host_site.h"
#include "qt_fixture.h"
#include "testing/product_programs.h"
#include "ui/property_sheet.h"

namespace ktw::ui {
namespace {

namespace ac = ktw::automation;
namespace fs = std::filesystem;
using testing::QtHostTest;

constexpr char kProgId[] = "VELUMINA.ReportControl.1";
// The Preview Window page, fourth of the sheet, and its title edit.
constexpr int kPreviewPage = 3;
constexpr char kPreviewTemplate[] = "213";
constexpr int kPreviewTitle = 261;

struct DesignSite final : ac::HostSite {
  bool AmbientUserMode() override { return false; }
  void OnModified() override {}
  void OnPropertyChanged(ac::DISPID) override {}
};

class ControlSheet : public QtHostTest {
 protected:
  void SetUp() override {
    QtHostTest::SetUp();
    ASSERT_EQ(ktw::testing::RegisterControl(KTW_PRODUCT_DIR), 0);
    std::string error;
    // The control is looked for where the programs are, not beside this test.
    ASSERT_EQ(ac::CreateObject(kProgId, {fs::path(KTW_PRODUCT_DIR)}, &object_, &error), ac::S_OK)
        << error;
    control_ = object_.control();
    ASSERT_NE(control_, nullptr);
    control_->SetSite(&site_);
    ASSERT_EQ(control_->InitNew(), ac::S_OK);
  }
  void TearDown() override {
    if (control_) control_->SetSite(nullptr);
    QtHostTest::TearDown();
  }
  DesignSite site_;
  ac::ObjectHandle object_;
  ac::Control* control_ = nullptr;
};

TEST_F(ControlSheet, TheSheetShowsItsPagesAndATabClickAndTypingReachThePage) {
  QStringList tabs;
  bool pageShown = false;
  std::vector<std::pair<QRect, QRect>> pageRects;  // drawn, template
  host_->set_shown_hook([&](Dialog* d, QWidget& top) {
    if (!d || d->template_name() != kPropertySheetTemplate) return;
    auto* bar = top.findChild<QTabBar*>("tabs");
    ASSERT_NE(bar, nullptr);
    for (int i = 0; i < bar->count(); ++i) tabs << bar->tabText(i);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(kPreviewPage).center());
    PropertySheet* sheet = PropertySheet::Of(*d);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->active(), kPreviewPage);
    Dialog* page = sheet->ActivePage();
    ASSERT_NE(page, nullptr);
    pageShown = host_->WidgetOf(*page)->isVisible();
    // The page's controls where its own template puts them, inside the page.
    const DialogTemplate* t = FindTemplate(kPreviewTemplate);
    const SystemMetrics& m = host_->metrics();
    for (const ControlTemplate& c : t->controls) {
      if (c.id == 0) continue;
      QWidget* w = host_->WidgetOf(*page->Child(c.id));
      ASSERT_NE(w, nullptr);
      pageRects.emplace_back(w->geometry(),
                             QRect(c.rect.x * m.baseUnitX / 4, c.rect.y * m.baseUnitY / 8,
                                   c.rect.cx * m.baseUnitX / 4, c.rect.cy * m.baseUnitY / 8));
    }
    auto* title = Widget<QLineEdit>(*page, kPreviewTitle);
    ASSERT_NE(title, nullptr);
    QTest::mouseClick(title, Qt::LeftButton);
    QTest::keyClicks(title, "Quarterly");
    QTest::mouseClick(Widget<QPushButton>(*d, IDOK), Qt::LeftButton);
  });
  EXPECT_EQ(control_->DoVerb(ac::OLEIVERB_PROPERTIES), ac::S_OK);
  EXPECT_EQ(tabs.size(), 12);
  EXPECT_EQ(tabs.value(0), "General");
  EXPECT_EQ(tabs.value(kPreviewPage), "Preview Window");
  EXPECT_TRUE(pageShown);
  EXPECT_FALSE(pageRects.empty());
  for (const auto& [drawn, expected] : pageRects) EXPECT_EQ(drawn, expected);
  // OK applied the page: the title is in what the control saves.
  std::vector<uint8_t> stream;
  ASSERT_EQ(control_->Save(&stream, true), ac::S_OK);
  const std::string bytes(stream.begin(), stream.end());
  EXPECT_NE(bytes.find("Quarterly"), std::string::npos);
}

}  // namespace
}  // namespace ktw::ui
