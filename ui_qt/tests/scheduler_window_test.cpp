// The background scheduler's main window on the desktop: drawn with its menus, list view and
// status bar; with no notification area on this desktop it waits minimized on the task bar
// instead of hidden; a person's restore, column click and File > Exit reach its handler.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <filesystem>

#include "platform/roots.h"
#include "qt_fixture.h"
#include "scheduler/service/scheduler_window.h"

namespace ktw::ui {
namespace {

namespace sch = ktw::scheduler;
using testing::QtHostTest;

// The action of a menu-bar item by its caption, searched through the submenus.
QAction* FindAction(QMenuBar* bar, const QString& text) {
  for (QMenu* m : bar->findChildren<QMenu*>())
    for (QAction* a : m->actions())
      if (a->text() == text) return a;
  return nullptr;
}

TEST_F(QtHostTest, TheSchedulerWindowWaitsOnTheTaskBarAndAPersonCanRestoreAndLeaveIt) {
  ASSERT_TRUE(platform::EnsureRoots());
  ASSERT_FALSE(host_->HasNotificationArea());  // the offscreen platform has none
  bool minimizedOnScreen = false, restored = false, hiddenAfterRestore = true;
  QStringList columns, menus;
  QString status;
  host_->set_shown_hook([&](Dialog* d, QWidget& top) {
    if (!d || d->template_name() != sch::kSchedulerWindowTemplate) return;
    minimizedOnScreen = top.isVisible() && top.isMinimized();
    ASSERT_NE(host_->FindNotifyIcon(*d, sch::kNotifyIconId), nullptr);
    // A person restores it from the task bar.
    top.setWindowState(Qt::WindowNoState);
    restored = d->window_state() == WindowState::Normal;
    auto* list = Widget<QTreeWidget>(*d, sch::kListSchedItemsView);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->headerItem()->columnCount(); ++i)
      columns << list->headerItem()->text(i);
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
                      QPoint(list->header()->sectionPosition(0) + 5, 5));
    // The status bar's panes say what the model's parts say (the status text, the clock).
    const std::vector<std::string>& parts = d->Child(sch::kStatusBar)->parts;
    for (size_t i = 0; i < parts.size(); ++i) {
      auto* pane = top.findChild<QLabel*>(QString("pane%1").arg(i));
      ASSERT_NE(pane, nullptr) << i;
      EXPECT_EQ(pane->text().toStdString(), parts[i]);
      status += pane->text();
    }
    auto* bar = top.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    for (QAction* a : bar->actions()) menus << a->text();
    hiddenAfterRestore = !top.isVisible();
    QAction* exit = FindAction(bar, "E&xit");
    ASSERT_NE(exit, nullptr);
    exit->trigger();
  });
  sch::FrmDorvan window({"", {}});
  EXPECT_EQ(window.Run(), sch::SchedulerEnd::Unloaded);
  EXPECT_TRUE(minimizedOnScreen);
  EXPECT_TRUE(restored);
  EXPECT_FALSE(hiddenAfterRestore);
  EXPECT_FALSE(columns.isEmpty());
  EXPECT_FALSE(status.isEmpty());
  EXPECT_TRUE(menus.contains("&File"));
}

}  // namespace
}  // namespace ktw::ui
