// ktw_editor_on_tab INDEX: the scheduler editor's main window with the tab at INDEX (0 the
// Event tab) chosen as a person chooses it, by a click on the tab bar as the window is first
// shown, so that a page other than the one the editor opens on can be pictured.
#include <QTabBar>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scheduler/common/common.h"
#include "scheduler/editor/main_window.h"
#include "ui/stop_signals.h"
#include "ui_qt/host_choice.h"
#include "ui_qt/qt_host.h"

int main(int argc, char** argv) {
  using namespace ktw;
  scheduler::SetProgramTitle(scheduler::kEditorTitle);
  ui::ProgramHost host(argc, argv);
  auto* desktop = dynamic_cast<ui::QtHost*>(&host.host());
  if (!host.error().empty() || desktop == nullptr || argc != 2) {
    std::fprintf(stderr, "usage: ktw_editor_on_tab --host=desktop INDEX (%s)\n",
                 host.error().c_str());
    return 2;
  }
  const int index = std::atoi(argv[1]);
  const ui::QtHost::ShownHook picture = desktop->shown_hook();
  desktop->set_shown_hook([desktop, picture, index](ui::Dialog* d, QWidget& top) {
    if (d && d->template_name() == scheduler::kMainWindowTemplate) {
      // The window's first activation (posted by its load, and choosing the Maintenance tab)
      // runs first, as it does before a person can reach the window.
      desktop->Refresh();
      if (ui::Window* tab = d->Child(scheduler::kTabMain))
        if (QWidget* area = desktop->WidgetOf(*tab))
          if (auto* bar = area->findChild<QTabBar*>()) bar->setCurrentIndex(index);
    }
    if (picture) picture(d, top);
  });
  ui::ScopedStopSignals stopSignals;
  scheduler::FormMain window;
  window.Run();
  return 0;
}
