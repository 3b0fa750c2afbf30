// Modeless dialogs and the pump that keeps them alive.
#include "ui/modeless.h"

#include <algorithm>

#include "ui/host.h"
#include "ui/modal.h"

namespace ktw::ui {

namespace {
// The one user-interface thread's modeless windows (see modal.h).
std::vector<Dialog*>& Open() {
  static std::vector<Dialog*> open;
  return open;
}
}  // namespace

std::unique_ptr<ModelessDialog> ModelessDialog::Create(DialogHandler* handler,
                                                       std::string_view templateName, Window* owner,
                                                       intptr_t param) {
  const DialogTemplate* tmpl = FindTemplate(templateName);
  if (tmpl == nullptr || !CurrentHost().CanCreate(*tmpl)) return nullptr;
  auto dlg = std::make_unique<Dialog>(*tmpl, handler, owner, param);
  // Hidden until shown: a modeless window appears when its owner says so, not when made.
  dlg->Show(false);
  std::unique_ptr<ModelessDialog> m(new ModelessDialog(std::move(dlg)));
  Open().push_back(m->dlg_.get());
  m->dlg_->Initialise();
  return m;
}

ModelessDialog::~ModelessDialog() {
  try {
    Destroy();
  } catch (...) {
    // A destructor cannot report it; the window is gone either way.
  }
}

void ModelessDialog::Show() {
  if (destroyed_ || dlg_->visible()) return;
  dlg_->Show(true);
  CurrentHost().OnModelessShown(*dlg_, true);
}

void ModelessDialog::Hide() {
  if (destroyed_ || !dlg_->visible()) return;
  dlg_->Show(false);
  CurrentHost().OnModelessShown(*dlg_, false);
}

void ModelessDialog::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // Out of the pump first, so that nothing reaches a window whose destroy has run.
  auto& open = Open();
  open.erase(std::remove(open.begin(), open.end(), dlg_.get()), open.end());
  if (dlg_->visible()) {
    dlg_->Show(false);
    CurrentHost().OnModelessShown(*dlg_, false);
  }
  dlg_->Destroy();
}

std::vector<Dialog*> ModelessDialogs() { return Open(); }

void PumpMessages() {
  DeliverPosted();
  FireRunningTimers();
  DeliverPosted();
  // A copy: input may create or destroy modeless windows.
  std::vector<Dialog*> open = Open();
  if (!open.empty()) {
    CurrentHost().PumpModeless(open);
    DeliverPosted();
  }
  for (Dialog* d : Open())
    if (d->ended() && d->visible()) {
      d->Show(false);
      CurrentHost().OnModelessShown(*d, false);
    }
}

}  // namespace ktw::ui
