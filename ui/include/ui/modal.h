// The modal runner: creates a dialog from its template, runs it through the current host, keeps
// the current report document on a scoped stack and, while any runtime dialog runs, the F1 hook
// that turns F1 (without Ctrl) into the command 300 sent to the dialog holding the focus.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "ui/window.h"

class CKvDoc;  // the report document; only its address passes through the model

namespace ktw::ui {

// Runs the dialog of templateName with handler; returns its result. -1 when it cannot be
// created (unknown template, or the host refuses). A dialog that ends during init is never
// shown. Re-entrant: a handler may run further dialogs. The owner's top-level window is
// disabled while the dialog runs (and enabled again after, if it was). The last step is the
// handler's destroy, while the dialog is still the active one; when the run is being left by
// an exception, an exception from destroy is swallowed so that the first one goes on.
intptr_t RunDialog(DialogHandler* handler, std::string_view templateName, Window* owner,
                   intptr_t param);

// Runs a program's main window (modeless, no owner) through the host's main loop until it
// ends; returns its result, or -1 when it cannot be created.
intptr_t RunMainWindow(DialogHandler* handler, std::string_view templateName, intptr_t param);

// The runtime library's runner: doc becomes the current document for the run, the F1 hook is
// installed around it, and a dialog that cannot be created is reported in a plain message box
// ("Cannot display dialog box. Check available memory.") and gives -1. No handler gives 0.
intptr_t RunModalDialog(CKvDoc* doc, Window* parent, DialogHandler* handler,
                        std::string_view templateName, intptr_t param);

// The document whose dialog is running (the innermost), or null.
CKvDoc* CurrentDocument();
// Makes doc current for a scope.
class ScopedCurrentDocument {
 public:
  explicit ScopedCurrentDocument(CKvDoc* doc);
  ~ScopedCurrentDocument();
  ScopedCurrentDocument(const ScopedCurrentDocument&) = delete;
  ScopedCurrentDocument& operator=(const ScopedCurrentDocument&) = delete;
};

// The F1 hook. Install makes doc current (for the caller's scope, until Remove) and installs
// the hook when the nesting count is 0; Remove uninstalls it when the count drops to 0.
void InstallDialogHelpHook(CKvDoc* doc);
void RemoveDialogHelpHook(CKvDoc* doc);
int HelpHookNesting();
// Install for a scope; Remove when the scope ends, also by an exception.
class ScopedDialogHelpHook {
 public:
  explicit ScopedDialogHelpHook(CKvDoc* doc) : doc_(doc) { InstallDialogHelpHook(doc); }
  ~ScopedDialogHelpHook() { RemoveDialogHelpHook(doc_); }
  ScopedDialogHelpHook(const ScopedDialogHelpHook&) = delete;
  ScopedDialogHelpHook& operator=(const ScopedDialogHelpHook&) = delete;

 private:
  CKvDoc* doc_;
};
bool HelpHookInstalled();

// Keyboard message filters, asked (innermost first) before a dialog handles a key; a filter
// returning true consumes the key. Returns a handle for RemoveMessageFilter.
using MessageFilter = std::function<bool(Dialog& dlg, int vk, bool ctrl)>;
int InstallMessageFilter(MessageFilter filter);
void RemoveMessageFilter(int handle);
bool RunMessageFilters(Dialog& dlg, int vk, bool ctrl);

// The running dialogs (a main window too), innermost last; the active window is the innermost.
Dialog* ActiveDialog();
int ModalDepth();

// ---- the loop hosts run: timers of every running dialog on the platform clock ----
// The earliest due tick of any running or modeless dialog's timer, or none.
std::optional<uint64_t> NextRunningTimerDue();
// Fires the due timers of every running dialog, outermost first, then those of the modeless
// dialogs (ui/modeless.h): an owner's timers keep firing under a nested modal dialog, as in
// Win32, and a modeless window's under any. Returns whether any fired.
bool FireRunningTimers();
enum class WaitEnd {
  Ended,            // the dialog ended
  TimeUp,           // the limit elapsed
  NothingToWaitFor  // no limit, and the dialog has no timer of its own left
};
// A host's loop while it waits on dlg: posted messages delivered, due timers fired, the clock
// slept until the next timer (or the limit). Without a limit it waits while dlg has timers.
WaitEnd WaitForTimers(Dialog& dlg, std::optional<uint64_t> limitMs);

}  // namespace ktw::ui
