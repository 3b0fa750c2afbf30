// The modal runner, the current-document stack and the F1 hook.
#include "ui/modal.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "ui/host.h"
#include "ui/modeless.h"

namespace ktw::ui {

namespace {

// Everything here belongs to the one thread that shows dialogs (see modal.h).
struct ModalState {
  std::vector<CKvDoc*> documents;
  std::vector<Dialog*> running;
  std::vector<std::pair<int, MessageFilter>> filters;
  int nextFilter = 1;
  int helpNesting = 0;
  int helpHook = 0;  // the F1 filter's handle while installed
};
ModalState& State() {
  static ModalState s;
  return s;
}

// F1 without Ctrl, in a dialog: the command 300 to the dialog holding the focus; consumed.
bool DialogHelpHookProc(Dialog& dlg, int vk, bool ctrl) {
  if (vk != VK_F1 || ctrl) return false;
  Window* target = dlg.focus() ? dlg.focus()->OwningDialog() : &dlg;
  if (target == nullptr) return false;
  static_cast<Dialog*>(target)->PostCommand(kHelpCommand, 0);
  return true;
}

}  // namespace

namespace {

enum class Loop { Modal, Main };

// The top-level window of owner, which a modal dialog disables for its run.
class OwnerDisabled {
 public:
  explicit OwnerDisabled(Window* owner) {
    for (Window* w = owner; w; w = w->parent()) top_ = w;
    if (top_ && top_->enabled()) {
      top_->Enable(false);
      reenable_ = true;
    }
  }
  ~OwnerDisabled() { Restore(); }
  void Restore() {
    if (reenable_) top_->Enable(true);
    reenable_ = false;
  }
  OwnerDisabled(const OwnerDisabled&) = delete;
  OwnerDisabled& operator=(const OwnerDisabled&) = delete;

 private:
  Window* top_ = nullptr;
  bool reenable_ = false;
};

// The runner's destroy step when the run is left by an exception: the handler's OnDestroy
// still runs while the dialog is active, and an exception of its own cannot end the process
// while the first one unwinds.
class DestroyOnUnwind {
 public:
  explicit DestroyOnUnwind(Dialog& d) : d_(d) {}
  ~DestroyOnUnwind() {
    try {
      d_.Destroy();
    } catch (...) {
      // The exception that left the run is the one the caller must see.
    }
  }
  DestroyOnUnwind(const DestroyOnUnwind&) = delete;
  DestroyOnUnwind& operator=(const DestroyOnUnwind&) = delete;

 private:
  Dialog& d_;
};

intptr_t Run(DialogHandler* handler, std::string_view templateName, Window* owner, intptr_t param,
             Loop loop) {
  const DialogTemplate* tmpl = FindTemplate(templateName);
  Host& host = CurrentHost();
  if (tmpl == nullptr || !host.CanCreate(*tmpl)) return -1;
  auto dlg = std::make_unique<Dialog>(*tmpl, handler, owner, param);
  // The dialog leaves the running list however the run ends, an exception included (the
  // exports catch them and the next dialog must not find this one active).
  struct Running {
    Dialog* d;
    explicit Running(Dialog* dlg) : d(dlg) { State().running.push_back(d); }
    ~Running() {
      auto& r = State().running;
      r.erase(std::remove(r.begin(), r.end(), d), r.end());
    }
  } running(dlg.get());
  DestroyOnUnwind destroyOnUnwind(*dlg);
  OwnerDisabled ownerDisabled(owner);
  dlg->Initialise();
  if (!dlg->ended()) {
    if (loop == Loop::Main)
      host.RunMainLoop(*dlg);
    else
      host.RunModal(*dlg);
  }
  // A host must not return with the dialog open; if one does, the dialog counts as cancelled.
  if (!dlg->ended()) dlg->EndDialog(IDCANCEL);
  ownerDisabled.Restore();
  dlg->Destroy();  // on this path an exception from destroy is the caller's to see
  return dlg->result();
}

}  // namespace

intptr_t RunDialog(DialogHandler* handler, std::string_view templateName, Window* owner,
                   intptr_t param) {
  return Run(handler, templateName, owner, param, Loop::Modal);
}

intptr_t RunMainWindow(DialogHandler* handler, std::string_view templateName, intptr_t param) {
  return Run(handler, templateName, nullptr, param, Loop::Main);
}

intptr_t RunModalDialog(CKvDoc* doc, Window* parent, DialogHandler* handler,
                        std::string_view templateName, intptr_t param) {
  if (handler == nullptr) return 0;
  ScopedDialogHelpHook hook(doc);
  intptr_t result = RunDialog(handler, templateName, parent, param);
  if (result == -1)
    CurrentHost().MessageBox(nullptr, "Cannot display dialog box. Check available memory.",
                             "VELUMINA", MB_TASKMODAL);
  return result;
}

CKvDoc* CurrentDocument() {
  auto& d = State().documents;
  return d.empty() ? nullptr : d.back();
}

ScopedCurrentDocument::ScopedCurrentDocument(CKvDoc* doc) { State().documents.push_back(doc); }
ScopedCurrentDocument::~ScopedCurrentDocument() { State().documents.pop_back(); }

void InstallDialogHelpHook(CKvDoc* doc) {
  ModalState& s = State();
  s.documents.push_back(doc);
  if (s.helpNesting == 0) s.helpHook = InstallMessageFilter(DialogHelpHookProc);
  ++s.helpNesting;
}

void RemoveDialogHelpHook(CKvDoc* /*doc*/) {
  ModalState& s = State();
  if (s.helpNesting == 0) return;  // unbalanced: nothing to remove
  if (--s.helpNesting == 0) {
    RemoveMessageFilter(s.helpHook);
    s.helpHook = 0;
  }
  if (!s.documents.empty()) s.documents.pop_back();
}

int HelpHookNesting() { return State().helpNesting; }
bool HelpHookInstalled() { return State().helpHook != 0; }

int InstallMessageFilter(MessageFilter filter) {
  ModalState& s = State();
  int h = s.nextFilter++;
  s.filters.emplace_back(h, std::move(filter));
  return h;
}

void RemoveMessageFilter(int handle) {
  auto& f = State().filters;
  f.erase(std::remove_if(f.begin(), f.end(), [handle](auto& e) { return e.first == handle; }),
          f.end());
}

bool RunMessageFilters(Dialog& dlg, int vk, bool ctrl) {
  // A copy, so that a filter may install or remove filters.
  auto filters = State().filters;
  for (auto it = filters.rbegin(); it != filters.rend(); ++it)
    if (it->second(dlg, vk, ctrl)) return true;
  return false;
}

Dialog* ActiveDialog() {
  auto& r = State().running;
  return r.empty() ? nullptr : r.back();
}

int ModalDepth() { return static_cast<int>(State().running.size()); }

namespace {
// The dialogs whose timers a loop fires: the running ones, outermost first, then the modeless.
std::vector<Dialog*> TimerDialogs() {
  std::vector<Dialog*> all = State().running;
  for (Dialog* d : ModelessDialogs()) all.push_back(d);
  return all;
}
bool StillThere(Dialog* d) {
  auto& r = State().running;
  if (std::find(r.begin(), r.end(), d) != r.end()) return true;
  std::vector<Dialog*> m = ModelessDialogs();
  return std::find(m.begin(), m.end(), d) != m.end();
}
}  // namespace

std::optional<uint64_t> NextRunningTimerDue() {
  std::optional<uint64_t> next;
  for (Dialog* d : TimerDialogs())
    if (auto due = d->NextTimerDue(); due && (!next || *due < *next)) next = due;
  return next;
}

bool FireRunningTimers() {
  const uint64_t now = platform::CurrentClock().TickMs();
  // A copy: a timer handler may run (and so add and remove) dialogs.
  bool any = false;
  for (Dialog* d : TimerDialogs()) {
    if (!StillThere(d)) continue;
    any = d->FireDueTimers(now) || any;
  }
  return any;
}

WaitEnd WaitForTimers(Dialog& dlg, std::optional<uint64_t> limitMs) {
  platform::Clock& clock = platform::CurrentClock();
  const uint64_t start = clock.TickMs();
  for (;;) {
    DeliverPosted();
    FireRunningTimers();
    DeliverPosted();
    if (dlg.ended()) return WaitEnd::Ended;
    const uint64_t now = clock.TickMs();
    if (limitMs && now - start >= *limitMs) return WaitEnd::TimeUp;
    if (!limitMs && dlg.timers().empty()) return WaitEnd::NothingToWaitFor;
    std::optional<uint64_t> until = NextRunningTimerDue();
    if (limitMs && (!until || *until > start + *limitMs)) until = start + *limitMs;
    if (until && *until > now) clock.Sleep(*until - now);
  }
}

}  // namespace ktw::ui
