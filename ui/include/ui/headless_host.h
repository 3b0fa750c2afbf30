// HeadlessHost: the host for unattended programs and the default of every process. Nobody is
// there to answer, so each message box and dialog takes its stated default and every window
// shown is logged. A dialog with timers of its own runs on them until it ends or they are all
// killed; then (or at once, without timers) Enter, the close box, and at last Cancel. A main
// window runs on its timers and posted messages until it ends; a stop signal (ui/stop_signals.h)
// presses its close box, so it leaves by its own exit path. A modeless window is logged when it
// is shown and hidden; nobody gives it input.
#pragma once
#include <functional>
#include <string>

#include "ui/host.h"

namespace ktw::ui {

class HeadlessHost : public Host {
 public:
  using LogSink = std::function<void(const std::string&)>;
  // Log lines go to sink; without one, to standard error.
  explicit HeadlessHost(LogSink sink = {});

  void RunModal(Dialog& dlg) override;
  void RunMainLoop(Dialog& main) override;
  int MessageBox(Window* owner, std::string_view text, std::string_view caption,
                 uint32_t type) override;
  void OnModelessShown(Dialog& dlg, bool shown) override;
  // Nobody chooses: logged, and 0.
  int TrackPopupMenu(Window& owner, const Menu& popup, Point at) override;

 private:
  void Log(const std::string& line);
  LogSink sink_;
};

}  // namespace ktw::ui
