// HeadlessHost: the host for unattended programs and the default of every process. Nobody is
// there to answer, so each message box and dialog takes its stated default (Enter; a dialog
// that does not end on Enter is cancelled) and every window shown is logged.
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
  int MessageBox(Window* owner, std::string_view text, std::string_view caption,
                 uint32_t type) override;

 private:
  void Log(const std::string& line);
  LogSink sink_;
};

}  // namespace ktw::ui
