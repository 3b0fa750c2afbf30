// ScriptedHost: dialogs and message boxes played from a queue of expectations.
#include "ui/testing/scripted_host.h"

#include <algorithm>
#include <sstream>

#include "ui/modal.h"

namespace ktw::ui {

namespace {

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The control an action addresses must exist, be visible and be enabled.
bool Usable(Dialog& d, int id, std::string& why) {
  Window* w = d.Child(id);
  if (w == nullptr) {
    why = "no control " + std::to_string(id);
    return false;
  }
  if (!w->visible() || !w->enabled()) {
    // Visibility is named first: a control that is both hidden and disabled is reported as hidden.
    why = "control " + std::to_string(id) + (w->visible() ? " is disabled" : " is hidden");
    return false;
  }
  return true;
}

}  // namespace

using Exp = ScriptedHost::Expectation;

Exp& Exp::Click(int id) {
  // A step is a text and an action. The action runs long after this call returns, so it captures
  // its arguments by value. Returning false makes the run report "cannot " plus the text, for
  // example "cannot click 141".
  steps.push_back({"click " + std::to_string(id), [id](Dialog& d) {
                     std::string why;
                     if (!Usable(d, id, why)) return false;
                     d.Click(id);
                     return true;
                   }});
  return *this;
}
Exp& Exp::Type(int id, std::string text) {
  steps.push_back({"type " + Quote(text) + " into " + std::to_string(id), [id, text](Dialog& d) {
                     std::string why;
                     if (!Usable(d, id, why)) return false;
                     d.Type(id, text);
                     return true;
                   }});
  return *this;
}
Exp& Exp::Select(int id, int index) {
  steps.push_back(
      {"select " + std::to_string(index) + " in " + std::to_string(id), [id, index](Dialog& d) {
         std::string why;
         if (!Usable(d, id, why)) return false;
         Window* w = d.Child(id);
         // What counts as an item depends on the class: rows for a list view, parts for a tab
         // control, list entries for the rest.
         int n = w->cls() == WindowClass::ListView ? static_cast<int>(w->rows().size())
                 : w->cls() == WindowClass::Tab    ? static_cast<int>(w->parts.size())
                                                   : w->count();
         // With three items only 0 to 2 pass. An index of -1 fails the step, so a script cannot
         // use Select to clear a selection.
         if (index < 0 || index >= n) return false;
         d.Select(id, index);
         return true;
       }});
  return *this;
}
Exp& Exp::SelectText(int id, std::string text) {
  steps.push_back({"select " + Quote(text) + " in " + std::to_string(id), [id, text](Dialog& d) {
                     std::string why;
                     // SelectText runs only on a usable control, and its own false, for a text it
                     // could not select, fails the step as well.
                     return Usable(d, id, why) && d.SelectText(id, text);
                   }});
  return *this;
}
Exp& Exp::DoubleClick(int id, int index) {
  steps.push_back({"double-click " + std::to_string(index) + " in " + std::to_string(id),
                   [id, index](Dialog& d) {
                     std::string why;
                     if (!Usable(d, id, why)) return false;
                     d.DoubleClick(id, index);
                     return true;
                   }});
  return *this;
}
Exp& Exp::Key(int vk, bool ctrl, bool shift) {
  steps.push_back(
      {std::string(ctrl ? "ctrl+" : "") + (shift ? "shift+" : "") + "key " + std::to_string(vk),
       [vk, ctrl, shift](Dialog& d) {
         // A key goes to the dialog and names no control, so there is nothing to check first and
         // the step cannot fail.
         d.Key(vk, ctrl, shift);
         return true;
       }});
  return *this;
}
Exp& Exp::Alt(char letter) {
  steps.push_back(
      {std::string("alt+") + letter, [letter](Dialog& d) { return d.Mnemonic(letter); }});
  return *this;
}
Exp& Exp::Wait(uint64_t ms) {
  steps.push_back({"wait " + std::to_string(ms) + " ms", [ms](Dialog& d) {
                     WaitForTimers(d, ms);
                     return true;
                   }});
  return *this;
}
Exp& Exp::Close() {
  steps.push_back({"close box", [](Dialog& d) {
                     // Whatever the close box posts is handled by the DeliverPosted that follows
                     // the step, before the next step starts.
                     d.CloseBox();
                     return true;
                   }});
  return *this;
}
Exp& Exp::Tick(int timerId) {
  steps.push_back({"tick " + std::to_string(timerId), [timerId](Dialog& d) {
                     // Ticking a timer the dialog has not set, or has already killed, fails the
                     // step instead of calling the handler.
                     if (!d.HasTimer(timerId)) return false;
                     d.Tick(timerId);
                     return true;
                   }});
  return *this;
}
Exp& Exp::Do(std::function<void(Dialog&)> fn) {
  steps.push_back({"action", [fn](Dialog& d) {
                     // The step succeeds whatever fn does, so fn must report its own failures.
                     fn(d);
                     return true;
                   }});
  return *this;
}
Exp& Exp::Check(std::function<void(const Dialog&)> fn) {
  steps.push_back({"check", [fn](Dialog& d) {
                     fn(d);
                     return true;
                   }});
  return *this;
}
Exp& Exp::Refuse() {
  // Read by CanCreate alone, which drops the whole expectation; steps added to a refused dialog
  // are not run.
  refuse = true;
  return *this;
}
Exp& Exp::Answer(int command) {
  answer = command;
  return *this;
}
Exp& Exp::CheckBox(std::function<void(const MessageBoxCall&)> fn) {
  box_checks.push_back(std::move(fn));
  return *this;
}
Exp& Exp::Choose(int id) {
  // Zero stands for a menu dismissed without a choice; TrackPopupMenu then skips its check of the
  // item.
  choice = id;
  return *this;
}
Exp& Exp::CheckPopup(std::function<void(const Menu&, Point)> fn) {
  popup_checks.push_back(std::move(fn));
  return *this;
}

ScriptedHost::ScriptedHost(FailureSink sink) : sink_(std::move(sink)) {}

ScriptedHost::~ScriptedHost() {
  // Expectations leave the queue when they are met, so what remains was never shown. Fail calls
  // the sink from here, so whatever the sink refers to must outlive the host.
  for (auto& e : queue_)
    Fail(std::string(e.popup_menu    ? "popup menu "
                     : e.message_box ? "message box "
                                     : "dialog ") +
         Quote(e.name) + " was expected but never shown");
  for (auto& e : pump_queue_)
    Fail("modeless dialog " + Quote(e.name) + " was expected at a pump point but never pumped");
}

Exp& ScriptedHost::AtPump(std::string templateName) {
  // The caller chains steps onto the queued entry itself. They must be added before the dialog
  // runs, because the run moves the entry out and the reference then dangles.
  pump_queue_.emplace_back();
  pump_queue_.back().name = std::move(templateName);
  return pump_queue_.back();
}

void ScriptedHost::OnModelessShown(Dialog& dlg, bool shown) {
  if (shown) shown_.push_back("modeless " + dlg.template_name());
}

void ScriptedHost::PumpModeless(const std::vector<Dialog*>& open) {
  // Only the front entry is looked at, so pump expectations are met in the order they were added,
  // one for each call at most.
  if (pump_queue_.empty()) return;
  auto it = std::find_if(open.begin(), open.end(), [&](Dialog* d) {
    return EqualsNoCase(d->template_name(), pump_queue_.front().name);
  });
  if (it == open.end()) return;  // not open yet: a later pump point may find it
  Dialog& dlg = **it;
  // Taken off the queue before any step runs, so that a step which reaches another pump point
  // finds the next expectation and not this one again.
  Expectation e = std::move(pump_queue_.front());
  pump_queue_.pop_front();
  for (auto& step : e.steps) {
    if (!step.act(dlg)) {
      // The remaining steps are dropped and the dialog is left open; RunModal, by contrast, ends
      // the dialog when a step fails.
      Fail("modeless dialog " + Quote(dlg.template_name()) + ": cannot " + step.what + "\n" +
           Snapshot(dlg));
      return;
    }
    DeliverPosted();
  }
}

Exp& ScriptedHost::ExpectDialog(std::string templateName) {
  queue_.emplace_back();
  queue_.back().name = std::move(templateName);
  return queue_.back();
}

Exp& ScriptedHost::ExpectMessageBox(std::string caption) {
  queue_.emplace_back();
  queue_.back().message_box = true;
  // An empty caption matches a box with any caption.
  queue_.back().name = std::move(caption);
  return queue_.back();
}

Exp& ScriptedHost::ExpectPopupMenu() {
  queue_.emplace_back();
  queue_.back().popup_menu = true;
  return queue_.back();
}

std::string ScriptedHost::Next() const {
  if (queue_.empty()) return "nothing";
  // Failure messages use this before anything is popped, so the front is still the expectation
  // that was due.
  const Expectation& e = queue_.front();
  if (e.popup_menu) return "a popup menu";
  return (e.message_box ? "message box " : "dialog ") + Quote(e.name);
}

int ScriptedHost::TrackPopupMenu(Window&, const Menu& popup, Point at) {
  shown_.push_back("popup at " + std::to_string(at.x) + "," + std::to_string(at.y));
  // An unexpected menu leaves the queue as it was, so the expectation that was due can still be
  // met later.
  if (queue_.empty() || !queue_.front().popup_menu) {
    Fail("unexpected popup menu (expected " + Next() + ")");
    return 0;
  }
  Expectation e = std::move(queue_.front());
  queue_.pop_front();
  for (auto& check : e.popup_checks) check(popup, at);
  // A scripted choice must be one the menu offers at this moment; otherwise the caller gets 0, as
  // if nothing was chosen.
  if (e.choice != 0 && !popup.CanChoose(e.choice)) {
    Fail("popup menu has no item " + std::to_string(e.choice) + " that can be chosen");
    return 0;
  }
  return e.choice;
}

void ScriptedHost::Fail(const std::string& what) {
  // Recorded first, so failures_ is complete even when there is no sink or the sink throws.
  failures_.push_back(what);
  if (sink_) sink_(what);
}

// Anything but a matching refusal at the front lets the dialog be created. A wrong or missing
// expectation is reported later by RunModal, which has a dialog to snapshot.
bool ScriptedHost::CanCreate(const DialogTemplate& tmpl) {
  // A refusal is consumed here: the dialog is never shown.
  if (!queue_.empty() && !queue_.front().message_box && !queue_.front().popup_menu &&
      queue_.front().refuse && EqualsNoCase(queue_.front().name, tmpl.name)) {
    shown_.push_back("refused " + tmpl.name);
    queue_.pop_front();
    return false;
  }
  return true;
}

void ScriptedHost::RunModal(Dialog& dlg) {
  shown_.push_back("dialog " + dlg.template_name());
  // On a mismatch the expectation stays queued and the dialog is cancelled, so the calling code
  // gets a result and the test can go on to its next dialog.
  if (queue_.empty() || queue_.front().message_box || queue_.front().popup_menu ||
      !EqualsNoCase(queue_.front().name, dlg.template_name())) {
    Fail("unexpected dialog " + Quote(dlg.template_name()) + " (expected " + Next() + ")\n" +
         Snapshot(dlg));
    dlg.EndDialog(IDCANCEL);
    return;
  }
  // Removed before the steps run because a step may open a nested dialog. That dialog enters
  // RunModal again and must find its own expectation at the front.
  Expectation e = std::move(queue_.front());
  queue_.pop_front();
  DeliverPosted();  // what init posted, as the loop's first messages
  for (size_t i = 0; i < e.steps.size(); ++i) {
    // Steps left over after the dialog has ended are a failure. If the second of four steps ends
    // it, the message names step 3.
    if (dlg.ended()) {
      Fail("dialog " + Quote(dlg.template_name()) + " ended before step " + std::to_string(i + 1) +
           " (" + e.steps[i].what + ")");
      return;
    }
    if (!e.steps[i].act(dlg)) {
      Fail("dialog " + Quote(dlg.template_name()) + ": cannot " + e.steps[i].what + "\n" +
           Snapshot(dlg));
      dlg.EndDialog(IDCANCEL);
      return;
    }
    DeliverPosted();
  }
  // The script has to end the dialog itself. The snapshot is taken before EndDialog, so it shows
  // the state the script left behind.
  if (!dlg.ended()) {
    Fail("dialog " + Quote(dlg.template_name()) + " still open after its script\n" + Snapshot(dlg));
    dlg.EndDialog(IDCANCEL);
  }
}

int ScriptedHost::MessageBox(Window* owner, std::string_view text, std::string_view caption,
                             uint32_t type) {
  MessageBoxCall call{owner, std::string(text), std::string(caption), type};
  boxes_.push_back(call);
  shown_.push_back("box " + call.caption + ": " + call.text);
  std::vector<int> buttons = MessageBoxButtons(type);
  // The caption is compared exactly, whereas template names ignore case.
  if (queue_.empty() || !queue_.front().message_box ||
      (!queue_.front().name.empty() && queue_.front().name != caption)) {
    Fail("unexpected message box " + Quote(caption) + ": " + Quote(text));
    // Every path returns a button the box really has, so the caller never sees an impossible
    // answer even after a failure.
    return MessageBoxDefault(type);
  }
  Expectation e = std::move(queue_.front());
  queue_.pop_front();
  for (auto& check : e.box_checks) check(call);
  // -1 means the script gave no answer and takes the default button. An explicit answer must be
  // among the buttons: IDYES for an MB_OK box is a failure.
  int answer = e.answer == -1 ? MessageBoxDefault(type) : e.answer;
  if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) {
    Fail("message box " + Quote(caption) + " has no button " + std::to_string(answer));
    return MessageBoxDefault(type);
  }
  return answer;
}

Rect ScriptedHost::MeasureText(std::string_view text, const Rect& bounds, uint32_t flags) const {
  return measure_ ? measure_(text, bounds, flags) : Host::MeasureText(text, bounds, flags);
}

namespace {
// Writes one line for each window, indented two spaces per level, then its children one level
// deeper.
void Dump(const Window& w, int depth, std::ostringstream& out) {
  out << std::string(depth * 2, ' ') << ClassName(w.cls()) << ' ' << w.id() << " \"" << w.text()
      << '"';
  if (!w.enabled()) out << " disabled";
  if (!w.visible()) out << " hidden";
  if (w.check() == BST_CHECKED) out << " checked";
  if (w.check() == BST_INDETERMINATE) out << " indeterminate";
  // The selected item carries a star: three items with the second selected give [one|*two|three].
  if (w.count()) {
    out << " [";
    for (int i = 0; i < w.count(); ++i)
      out << (i ? "|" : "") << (i == w.cursel() ? "*" : "") << *w.ItemText(i);
    out << ']';
  }
  // Rows go on lines of their own below the window, so each starts with the newline and the last
  // one is closed by the newline after this loop.
  for (const auto& row : w.rows()) {
    out << "\n" << std::string(depth * 2 + 2, ' ') << (row.selected ? "* " : "- ");
    for (size_t c = 0; c < row.cells.size(); ++c) out << (c ? " | " : "") << row.cells[c];
  }
  // The focus is written by control id, which helps explain a Key step that went to another
  // control than the script meant.
  if (auto* d = dynamic_cast<const Dialog*>(&w)) {
    out << " template " << d->template_name() << " default " << d->default_id();
    if (d->focus()) out << " focus " << d->focus()->id();
  }
  out << '\n';
  for (auto& c : w.children()) Dump(*c, depth + 1, out);
}
}  // namespace

std::string Snapshot(const Window& w) {
  std::ostringstream out;
  Dump(w, 0, out);
  return out.str();
}

}  // namespace ktw::ui
