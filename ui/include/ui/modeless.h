// Modeless windows: a dialog shown without a modal loop, which lives beside whatever the
// program does until it is destroyed. Its timers fire and pending input reaches it whenever
// the loop pumps (PumpMessages), the way a program's other windows stay alive while one of
// them works.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/window.h"

namespace ktw::ui {

class ModelessDialog {
 public:
  // Creates the dialog of templateName and runs its init; it stays hidden until Show. Null
  // when it cannot be created (an unknown template, or the host refuses).
  static std::unique_ptr<ModelessDialog> Create(DialogHandler* handler,
                                                std::string_view templateName,
                                                Window* owner = nullptr, intptr_t param = 0);
  ~ModelessDialog();  // destroys the window when Destroy was not called
  ModelessDialog(const ModelessDialog&) = delete;
  ModelessDialog& operator=(const ModelessDialog&) = delete;

  Dialog& dialog() { return *dlg_; }
  const Dialog& dialog() const { return *dlg_; }
  // Visible or hidden, with the host told; nothing waits for the window.
  void Show();
  void Hide();
  bool shown() const { return dlg_->visible(); }
  // The handler's destroy; then the window leaves the pump. Once only.
  void Destroy();
  bool destroyed() const { return destroyed_; }

 private:
  explicit ModelessDialog(std::unique_ptr<Dialog> dlg) : dlg_(std::move(dlg)) {}
  std::unique_ptr<Dialog> dlg_;
  bool destroyed_ = false;
};

// The modeless dialogs not yet destroyed, in creation order.
std::vector<Dialog*> ModelessDialogs();

// Lets pending window messages run once: posted messages delivered, the due timers of every
// running and modeless dialog fired, and the host's pending input delivered to the modeless
// windows (Host::PumpModeless). A modeless dialog that ended itself (EndDialog) is hidden: it
// stays until its owner destroys it. Never waits.
void PumpMessages();

}  // namespace ktw::ui
