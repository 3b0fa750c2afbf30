// ScriptedHost: the host for tests. A queue of expected windows (dialogs by template name,
// message boxes) each with a script of actions and assertions. A window nobody expected, an
// action the window cannot take, or a dialog still open after its script is a failure. Like a
// real loop it delivers posted messages before the first step and after each one. Modeless
// windows ask nobody anything, so showing one is recorded, not expected; a test scripts them at
// the pump points (AtPump), where the program lets pending input run. A popup menu opened at a
// point (TrackPopupMenu) is expected as a window is, and the script chooses its item.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/host.h"

namespace ktw::ui {

// What a message box was asked to show.
struct MessageBoxCall {
  Window* owner = nullptr;
  std::string text, caption;
  uint32_t type = 0;
};

class ScriptedHost : public Host {
 public:
  using FailureSink = std::function<void(const std::string&)>;
  // Failures go to sink (tests pass one that fails the test); they are also kept in failures().
  explicit ScriptedHost(FailureSink sink = {});
  ~ScriptedHost() override;  // expectations left over are failures

  class Expectation {
   public:
    Expectation& Click(int id);
    Expectation& Type(int id, std::string text);
    Expectation& Select(int id, int index);
    Expectation& SelectText(int id, std::string text);
    Expectation& DoubleClick(int id, int index);
    Expectation& Key(int vk, bool ctrl = false, bool shift = false);
    // Alt+letter; a letter no control carries is a failure.
    Expectation& Alt(char letter);
    Expectation& Close();
    // WM_TIMER for a timer that is set, whether or not it is due.
    Expectation& Tick(int timerId);
    // The loop runs for ms on the platform clock (a ManualClock makes it instant): posted
    // messages delivered and the timers of every running dialog fired as they fall due.
    // Stops early when the dialog ends.
    Expectation& Wait(uint64_t ms);
    // Any action or assertion on the live dialog.
    Expectation& Do(std::function<void(Dialog&)> fn);
    // Assertion on the dialog as it stands (tests use EXPECT_* inside).
    Expectation& Check(std::function<void(const Dialog&)> fn);
    // The host refuses to create this dialog.
    Expectation& Refuse();
    // A message box: the answer given, and an assertion on what it showed.
    Expectation& Answer(int command);
    Expectation& CheckBox(std::function<void(const MessageBoxCall&)> fn);
    // A popup menu: the item chosen (0: none, as a click beside the menu), and an assertion
    // on the menu and the point it was opened at. An item that cannot be chosen is a failure.
    Expectation& Choose(int id);
    Expectation& CheckPopup(std::function<void(const Menu&, Point)> fn);

   private:
    friend class ScriptedHost;
    struct Step {
      std::string what;
      std::function<bool(Dialog&)> act;  // false: the action could not be taken
    };
    bool message_box = false;
    bool popup_menu = false;
    std::string name;  // template name, or the message box's caption ("" matches any)
    std::vector<Step> steps;
    bool refuse = false;
    int answer = -1;
    std::vector<std::function<void(const MessageBoxCall&)>> box_checks;
    int choice = 0;
    std::vector<std::function<void(const Menu&, Point)>> popup_checks;
  };

  Expectation& ExpectDialog(std::string templateName);
  // A message box (caption "" matches any caption).
  Expectation& ExpectMessageBox(std::string caption = {});
  // A popup menu opened at a point (TrackPopupMenu).
  Expectation& ExpectPopupMenu();
  // Steps for an open modeless dialog of templateName, played at the first pump point
  // (PumpMessages) that finds one open; one such expectation per pump point, in order. An
  // action the window cannot take, or an expectation never played, is a failure.
  Expectation& AtPump(std::string templateName);

  // Each shown window, in order: "dialog <template>", "modeless <template>" or
  // "box <caption>: <text>", "popup at <x>,<y>".
  const std::vector<std::string>& shown() const { return shown_; }
  const std::vector<MessageBoxCall>& boxes() const { return boxes_; }
  const std::vector<std::string>& failures() const { return failures_; }
  size_t pending() const { return queue_.size(); }
  int beeps() const { return beeps_; }
  void set_measure(std::function<Rect(std::string_view, const Rect&, uint32_t)> fn) {
    measure_ = std::move(fn);
  }

  void RunModal(Dialog& dlg) override;
  bool CanCreate(const DialogTemplate& tmpl) override;
  int MessageBox(Window* owner, std::string_view text, std::string_view caption,
                 uint32_t type) override;
  void Beep(uint32_t) override { ++beeps_; }
  Rect MeasureText(std::string_view text, const Rect& bounds, uint32_t flags) const override;
  void OnModelessShown(Dialog& dlg, bool shown) override;
  void PumpModeless(const std::vector<Dialog*>& open) override;
  int TrackPopupMenu(Window& owner, const Menu& popup, Point at) override;

 private:
  void Fail(const std::string& what);
  // What the front of the queue expects, for a failure's text.
  std::string Next() const;
  FailureSink sink_;
  std::deque<Expectation> queue_;
  std::deque<Expectation> pump_queue_;
  std::vector<std::string> shown_;
  std::vector<MessageBoxCall> boxes_;
  std::vector<std::string> failures_;
  int beeps_ = 0;
  std::function<Rect(std::string_view, const Rect&, uint32_t)> measure_;
};

// A readable dump of a window tree: one line per window with class, id, text, state, items.
std::string Snapshot(const Window& w);

}  // namespace ktw::ui
