// The desktop host of a caller of the runtime library: the window model loads this library
// and asks for the host through one C entry point (ui/default_host.h), so the model itself
// never links Qt.
#include <QApplication>
#include <QThread>
#include <cerrno>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include "desktop_setup.h"
#include "platform/text.h"
#include "ui/default_host.h"
#include "ui_qt/qt_host.h"

namespace ktw::ui {
namespace {

// A QApplication keeps the argc and argv it was made with for its whole life.
int gArgc = 1;
char* gArgv[] = {program_invocation_name, nullptr};

void Tell(std::string_view text, char* why, std::size_t whySize) {
  platform::CopyToBuffer(text, why, whySize);
}

}  // namespace
}  // namespace ktw::ui

// The caller's own QApplication is used when it has one (Qt allows one per process); a caller
// without one gets one made here. Neither it nor the host is ever destroyed: see
// ui/default_host.h for why teardown is left to the end of the process.
extern "C" __attribute__((visibility("default"))) ktw::ui::Host* ktw_ui_make_desktop_host(
    char* why, std::size_t whySize) {
  using namespace ktw::ui;
  static_assert(std::is_same_v<decltype(&ktw_ui_make_desktop_host), DesktopHostFactory>);
  try {
    QCoreApplication* running = QCoreApplication::instance();
    if (running != nullptr && qobject_cast<QApplication*>(running) == nullptr) {
      Tell("the program's Qt application has no widgets (not a QApplication)", why, whySize);
      return nullptr;
    }
    // Widgets live on the application's thread only; drawn from another they would crash.
    if (running != nullptr && running->thread() != QThread::currentThread()) {
      Tell("the runtime library was called from a thread other than the program's Qt thread", why,
           whySize);
      return nullptr;
    }
    if (running == nullptr) {
      if (const std::string problem = DisplayProblem(); !problem.empty()) {
        Tell(problem, why, whySize);
        return nullptr;
      }
      new QApplication(gArgc, gArgv);
    }
    auto* host = new QtHost;
    PictureWindowsWhenAsked(*host);
    return host;
  } catch (const std::exception& e) {
    Tell(e.what(), why, whySize);
    return nullptr;
  }
}
