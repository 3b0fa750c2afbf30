// The modal runner, the current-document stack and the F1 hook.
#include "ui/modal.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "ui/host.h"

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

intptr_t RunDialog(DialogHandler* handler, std::string_view templateName, Window* owner,
                   intptr_t param) {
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
  dlg->Initialise();
  if (!dlg->ended()) host.RunModal(*dlg);
  // A host must not return with the dialog open; if one does, the dialog counts as cancelled.
  if (!dlg->ended()) dlg->EndDialog(IDCANCEL);
  dlg->Destroy();
  return dlg->result();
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

}  // namespace ktw::ui
