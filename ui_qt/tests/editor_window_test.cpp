// The scheduler editor's main window on the desktop: its toolbar's buttons run the editor's
// commands (New Event asks about the unsaved name and clears it), and a button the editor
// disabled does nothing.
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include "platform/roots.h"
#include "qt_fixture.h"
#include "scheduler/editor/event_editing.h"
#include "scheduler/editor/main_window.h"

namespace ktw::ui {
namespace {

namespace sch = ktw::scheduler;
using testing::QtHostTest;

TEST_F(QtHostTest, TheEditorsToolbarRunsItsCommandsAndADisabledButtonNothing) {
  ASSERT_TRUE(platform::EnsureRoots());
  int asked = 0;
  bool changeDisabled = false;
  std::string nameTyped, nameAfterChange, nameAfterNew;
  host_->set_shown_hook([&](Dialog* d, QWidget& top) {
    if (!d) {
      // The unsaved event: not kept.
      ++asked;
      auto* box = qobject_cast<QMessageBox*>(&top);
      ASSERT_NE(box, nullptr);
      box->findChild<QPushButton*>(QString("answer%1").arg(IDNO))->click();
      return;
    }
    if (d->template_name() != sch::kMainWindowTemplate) return;
    host_->Refresh();  // the first activation, posted by the load
    auto* tabs = host_->WidgetOf(*d->Child(sch::kTabMain))->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs, Qt::LeftButton, {},
                      tabs->tabRect(static_cast<int>(sch::EditorTab::Event)).center());
    auto* name = Widget<QLineEdit>(*d, sch::editor_ids::kTextEventName);
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->isVisibleTo(&top));
    testing::TypeText(name, "daily.rp6");
    nameTyped = d->Child(sch::editor_ids::kTextEventName)->text();

    QWidget* bar = host_->WidgetOf(*d->Child(sch::kToolbar));
    ASSERT_NE(bar, nullptr);
    auto button = [&](int index) {  // the editor's 1-based toolbar index
      return bar->findChild<QToolButton*>(QString("button%1").arg(index - 1));
    };
    ASSERT_NE(button(sch::kTbChange), nullptr);
    ASSERT_NE(button(sch::kTbNew), nullptr);
    changeDisabled = !button(sch::kTbChange)->isEnabled();
    QTest::mouseClick(button(sch::kTbChange), Qt::LeftButton);
    nameAfterChange = d->Child(sch::editor_ids::kTextEventName)->text();
    EXPECT_EQ(asked, 0);
    QTest::mouseClick(button(sch::kTbNew), Qt::LeftButton);
    nameAfterNew = d->Child(sch::editor_ids::kTextEventName)->text();
    d->ChooseMenu(sch::kMenuExit);
    host_->Refresh();
  });
  sch::FormMain window;
  window.Run();
  EXPECT_EQ(nameTyped, "daily.rp6");
  EXPECT_TRUE(changeDisabled);
  EXPECT_EQ(nameAfterChange, "daily.rp6");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(nameAfterNew, "");
}

}  // namespace
}  // namespace ktw::ui
