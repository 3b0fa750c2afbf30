// The Win32 behaviours pages, forms and wizards rely on, each case run through the scripted
// host (a test's script) and the headless host (the dialog drives itself from a timer), on a
// manual clock so that waiting costs nothing.
//
// Map: the BEHAVE template (two radio groups, the colliding styles, combos, hidden and
// disabled controls) and the nested BEHAVE_INNER · Recorder and ThroughBothHosts · styles ·
// radio groups and check boxes · refused input · keyboard · close box and posted messages ·
// lists, combos and edits · timers and loops · destroy.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "ui/headless_host.h"
#include "ui/modal.h"
#include "ui/stop_signals.h"
#include "ui/testing/scripted_gtest.h"
#include "ui/window.h"

using namespace ktw::ui;
using Commands = std::vector<std::pair<int, int>>;

namespace {

// The order of the template below, not these numbers, decides Tab order and which control a label
// hands on to. Tests also post 900 and 901, so controls must keep off those ids.
enum : int {
  kNameLabel = 100,
  kName = 101,
  kNotifyList = 102,   // LBS_NOTIFY | LBS_NOINTEGRALHEIGHT: the old hidden and sort bits
  kDropDown = 103,     // CBS_DROPDOWN: the list box's sort bit
  kSortedCombo = 104,  // CBS_SIMPLE | CBS_SORT
  kSortedList = 105,   // LBS_SORT
  kPaperBox = 110,
  kSmall = 111,  // first radio group
  kMedium = 112,
  kLarge = 113,
  kPortrait = 120,  // second radio group
  kLandscape = 121,
  kAutoCheck = 130,
  kManualCheck = 131,
  kAuto3State = 132,
  kManual3State = 133,
  kHiddenLabel = 140,
  kOpenNested = 141,
  kHiddenEdit = 142,
  kDisabledEdit = 143,
  kRun = 150,
};
// Expected check vectors follow this order: {1, 0, 0, 0, 1} means kSmall and kLandscape are
// checked.
constexpr int kRadios[] = {kSmall, kMedium, kLarge, kPortrait, kLandscape};

// The entries' order is part of the tests. A label stands just before the control it activates,
// and a group runs from one WS_GROUP entry to the next, so kSmall to kLarge is one group,
// kPortrait and kLandscape the second, and the check boxes start a third. Inserting or moving an
// entry changes the Tab, arrow key and mnemonic expectations.
const TemplateRegistrar kBehaviourDialog{DialogTemplate{
    "BEHAVE",
    "Behaviour",
    {0, 0, 260, 200},
    {
        {kNameLabel, WindowClass::Static, "&Name:", {5, 5, 40, 8}, SS_CENTER},
        {kName, WindowClass::Edit, "", {50, 5, 80, 12}, ES_CENTER | ES_AUTOHSCROLL},
        {kNotifyList, WindowClass::ListBox, "", {5, 20, 60, 40}, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT},
        {kDropDown, WindowClass::ComboBox, "", {70, 20, 60, 40}, CBS_DROPDOWN},
        {kSortedCombo, WindowClass::ComboBox, "", {135, 20, 60, 40}, CBS_SIMPLE | CBS_SORT},
        {kSortedList, WindowClass::ListBox, "", {200, 20, 55, 40}, LBS_SORT | Not(WS_TABSTOP)},
        {kPaperBox, WindowClass::GroupBox, "&&Paper", {5, 65, 120, 60}},
        {kSmall, WindowClass::RadioButton, "&Small", {10, 75, 50, 10}, WS_GROUP | WS_TABSTOP},
        {kMedium, WindowClass::RadioButton, "M&edium", {10, 85, 50, 10}},
        {kLarge, WindowClass::RadioButton, "&Large", {10, 95, 50, 10}},
        {kPortrait, WindowClass::RadioButton, "&Portrait", {65, 75, 50, 10}, WS_GROUP | WS_TABSTOP},
        {kLandscape, WindowClass::RadioButton, "L&andscape", {65, 85, 50, 10}},
        {kAutoCheck, WindowClass::CheckBox, "&Check", {130, 65, 60, 10}, WS_GROUP},
        {kManualCheck, WindowClass::CheckBox, "&Manual", {130, 75, 60, 10}, BS_CHECKBOX},
        {kAuto3State, WindowClass::CheckBox, "&Three", {130, 85, 60, 10}, BS_AUTO3STATE},
        {kManual3State, WindowClass::CheckBox, "Three &manual", {130, 95, 60, 10}, BS_3STATE},
        {kHiddenLabel, WindowClass::Static, "&Zoom", {5, 130, 40, 8}, SS_CENTER | Not(WS_VISIBLE)},
        {kOpenNested, WindowClass::PushButton, "&Open", {50, 130, 40, 14}},
        {kHiddenEdit, WindowClass::Edit, "", {95, 130, 40, 12}, Not(WS_VISIBLE)},
        {kDisabledEdit, WindowClass::Edit, "", {140, 130, 40, 12}, WS_DISABLED},
        {kRun, WindowClass::PushButton, "&Run", {185, 130, 40, 14}},
        {IDOK, WindowClass::DefaultButton, "OK", {150, 175, 45, 14}, WS_GROUP},
        {IDCANCEL, WindowClass::PushButton, "Cancel", {200, 175, 45, 14}},
    }}};

// A progress-like dialog: its default button is Cancel, so answering it by Enter cancels it.
const TemplateRegistrar kInnerDialog{
    DialogTemplate{"BEHAVE_INNER",
                   "Working",
                   {0, 0, 120, 50},
                   {
                       {IDCANCEL, WindowClass::DefaultButton, "Cancel", {40, 30, 40, 14}},
                   }}};

constexpr int kStepTimer = 99;
constexpr int kStepMs = 50;
// Differs from IDOK and IDCANCEL, so a test can tell a dialog that was run to its end from one
// that ended itself.
constexpr intptr_t kDriven = 77;  // the result a dialog driven to its end by its steps gives
// No control or posted command here uses a negative id, so the mark cannot be mistaken for a real
// command.
constexpr int kReturned = -1;     // marks a handler's return among the recorded commands

// Records what the dialog tells its handler. With timed steps it drives itself: one step per
// tick of its step timer, then it ends with kDriven (the way a dialog runs headless).
struct Recorder : DialogHandler {
  std::function<bool(Dialog&)> init;
  std::function<bool(Dialog&, int, int)> command;  // true: taken, no default handling
  std::function<void(Dialog&, int)> timer;
  std::function<void(Dialog&)> destroy;
  // Left empty when a script or the test's own timers drive the dialog; then no step timer is set.
  std::vector<std::function<void(Dialog&)>> steps;
  size_t nextStep = 0;
  // Pairs of control id and notification code, in the order they arrived, including those the
  // command hook takes.
  Commands commands;
  // Ids of the timers that fired, without the step timer, so a test sees the same list under both
  // hosts.
  std::vector<int> ticks;
  int destroyed = 0;

  bool OnInit(Dialog& d) override {
    // Without an init hook the result is false, the same as the hooks in these tests return.
    if (!steps.empty()) d.SetTimer(kStepTimer, kStepMs);
    return init ? init(d) : false;
  }
  bool OnCommand(Dialog& d, int id, int code) override {
    // Recorded before the hook runs, so a command stands ahead of everything its own handling
    // causes.
    commands.emplace_back(id, code);
    if (command && command(d, id, code)) return true;
    // The default that Enter, Escape and the close box rely on to end a dialog. A command hook
    // that returns true keeps the dialog open.
    if ((id == IDOK || id == IDCANCEL) && code == BN_CLICKED) d.EndDialog(id);
    return true;
  }
  void OnTimer(Dialog& d, int id) override {
    if (id != kStepTimer) {
      // Pushed before the hook is called, so ticks.size() inside the hook already counts the
      // current tick: it is 3 on the third.
      ticks.push_back(id);
      if (timer) timer(d, id);
      return;
    }
    // The index moves on before the step is called, so a step that runs a loop of its own cannot
    // be started twice.
    if (nextStep < steps.size()) steps[nextStep++](d);
    // The last step and the end fall in the same tick. A step that has already ended the dialog
    // keeps its own result, since kDriven is not set over it.
    if (nextStep == steps.size() && !d.ended()) {
      d.KillTimer(kStepTimer);
      d.EndDialog(kDriven);
    }
  }
  void OnDestroy(Dialog& d) override {
    // Counted before the hook, which may throw, so the count holds in that case too.
    ++destroyed;
    if (destroy) destroy(d);
  }
};

class DialogBehaviour : public ::testing::Test {
 protected:
  // The clock is set globally and points into the fixture, so TearDown has to take it out before
  // clock_ is destroyed.
  void SetUp() override { ktw::platform::SetClock(&clock_); }
  void TearDown() override { ktw::platform::SetClock(nullptr); }
  uint64_t Now() const { return clock_.TickMs(); }

  using Act = std::function<void(Dialog&)>;
  using Check = std::function<void(const Dialog&, const Recorder&)>;
  using After = std::function<void(const Recorder&, intptr_t result)>;

  // Runs BEHAVE once per host: init (optional), then act, then (after the loop has delivered
  // what act posted) check while the dialog is open, then after on the finished run.
  void ThroughBothHosts(const std::function<bool(Dialog&)>& init, const Act& act,
                        const Check& check, const After& after = {}) {
    {
      // The host and Recorder live in this block alone, so an expectation left unmet is reported
      // under this trace and the second run starts with nothing recorded.
      SCOPED_TRACE("scripted host");
      TestHost t;
      Recorder r;
      r.init = init;
      // One step, with the loop's delivery of what act posted inside it: the check must see
      // the dialog after that delivery, and a dialog it ended has no further step to take.
      t.host.ExpectDialog("BEHAVE").Do([&](Dialog& d) {
        act(d);
        DeliverPosted();
        // When act ended the dialog, check is skipped and the result is the dialog's own. The
        // headless run behaves alike, as an ended dialog gets no second step.
        if (d.ended()) return;
        if (check) check(d, r);
        // Matches the result the step timer gives in the headless run, so one after function can
        // judge both.
        d.EndDialog(kDriven);
      });
      // Returns only when the dialog has ended, so the lambdas may refer to locals of this
      // function.
      intptr_t result = RunDialog(&r, "BEHAVE", nullptr, 0);
      if (after) after(r, result);
    }
    {
      SCOPED_TRACE("headless host");
      std::vector<std::string> log;
      HeadlessHost host([&](const std::string& l) { log.push_back(l); });
      ScopedHost scope(host);
      Recorder r;
      r.init = init;
      // Two steps make two ticks, act at 50 ms and check at 100 ms. In between the loop delivers
      // what act posted, which the scripted run does with its explicit DeliverPosted.
      r.steps = {act, [&](Dialog& d) {
                   if (check) check(d, r);
                 }};
      intptr_t result = RunDialog(&r, "BEHAVE", nullptr, 0);
      if (after) after(r, result);
    }
  }
  void ThroughBothHosts(const Act& act, const Check& check, const After& after = {}) {
    // An empty init makes Recorder::OnInit return false, so the dialog opens with its lists
    // unfilled.
    ThroughBothHosts({}, act, check, after);
  }

  // A new clock for each test, moved on only by waiting, so elapsed times can be compared exactly.
  ktw::platform::ManualClock clock_{std::chrono::system_clock::time_point{}};
};

// Has the shape of an init so that it can be passed as one. It selects nothing: both lists start
// with cursel() at -1.
bool FillLists(Dialog& d) {
  for (const char* s : {"one", "two", "three"}) d.Child(kNotifyList)->AddString(s);
  for (const char* s : {"one", "two"}) d.Child(kDropDown)->AddString(s);
  return false;
}

// ---- styles ----------------------------------------------------------------------------------

TEST_F(DialogBehaviour, ClassStylesMeanWhatTheyMeanInTheirOwnClass) {
  // The low style bits mean different things in each class. If CBS_DROPDOWN were read as a list
  // box style, kDropDown would show a, b instead of b, a. In the sorted lists, items that differ
  // only in case keep the order they were added in, and the accented words come after zeta.
  struct Case {
    int id;
    bool visible, enabled;
    std::vector<std::string> added, shown;  // AddString in this order shows this order
  } cases[] = {
      {kNameLabel, true, true, {}, {}},  // SS_CENTER is 0x1
      {kName, true, true, {}, {}},       // ES_CENTER is 0x1
      {kNotifyList, true, true, {"b", "a"}, {"b", "a"}},
      {kDropDown, true, true, {"b", "a"}, {"b", "a"}},
      {kSortedCombo,
       true,
       true,
       {"zeta",
        "\xC9"
        "clair",
        "alpha",
        "\xE9"
        "clair"},
       {"alpha", "zeta",
        "\xC9"
        "clair",
        "\xE9"
        "clair"}},  // É and é fold together, keep order
      {kSortedList, true, true, {"b", "A", "a"}, {"A", "a", "b"}},
      {kHiddenLabel, false, true, {}, {}},
      {kHiddenEdit, false, true, {}, {}},
      {kDisabledEdit, true, false, {}, {}},
  };
  ThroughBothHosts(
      [&](Dialog& d) {
        for (const auto& c : cases)
          for (const auto& s : c.added) d.Child(c.id)->AddString(s);
      },
      [&](const Dialog& d, const Recorder&) {
        for (const auto& c : cases) {
          SCOPED_TRACE(c.id);
          const Window* w = d.Child(c.id);
          EXPECT_EQ(w->visible(), c.visible);
          EXPECT_EQ(w->enabled(), c.enabled);
          // Whether a control is shown or enabled is kept in the window alone. A copy left in the
          // style would go stale at the first Show or Enable.
          EXPECT_EQ(w->style() & (WS_VISIBLE | WS_DISABLED), 0u) << "state kept in the style";
          EXPECT_EQ(Items(d, c.id), c.shown);
        }
      });
}

TEST_F(DialogBehaviour, TemplateEntriesGetTheStylesAResourceScriptImplies) {
  struct Case {
    // The optional last member adds bits to the class's defaults, and Not() takes default bits
    // away. A button kind replaces the default kind instead of joining it: BS_AUTOCHECKBOX is 3
    // and BS_3STATE is 5, and the two combined would be 7, which is BS_GROUPBOX.
    ControlTemplate entry;
    uint32_t style;
  } cases[] = {
      {{1, WindowClass::Static, "", {}}, WS_VISIBLE},
      {{1, WindowClass::Edit, "", {}, ES_PASSWORD}, WS_VISIBLE | WS_TABSTOP | ES_PASSWORD},
      {{1, WindowClass::PushButton, "", {}, Not(WS_TABSTOP)}, WS_VISIBLE},
      {{1, WindowClass::DefaultButton, "", {}}, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
      {{1, WindowClass::CheckBox, "", {}}, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
      {{1, WindowClass::CheckBox, "", {}, BS_3STATE}, WS_VISIBLE | WS_TABSTOP | BS_3STATE},
      {{1, WindowClass::RadioButton, "", {}, WS_GROUP}, WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON},
      {{1, WindowClass::RadioButton, "", {}, BS_RADIOBUTTON}, WS_VISIBLE | BS_RADIOBUTTON},
      {{1, WindowClass::GroupBox, "", {}}, WS_VISIBLE | BS_GROUPBOX},
      {{1, WindowClass::ComboBox, "", {}, CBS_DROPDOWNLIST | Not(WS_VISIBLE)},
       WS_TABSTOP | CBS_DROPDOWNLIST},
      {{1, WindowClass::ListBox, "", {}, WS_DISABLED | LBS_SORT},
       WS_VISIBLE | WS_TABSTOP | WS_DISABLED | LBS_SORT},
  };
  // Needs no dialog or host, since the style is computed from the entry alone. The id is the same
  // in all cases because it plays no part.
  for (const auto& c : cases) EXPECT_EQ(CreationStyle(c.entry), c.style) << ClassName(c.entry.cls);
}

// ---- radio groups and check boxes ------------------------------------------------------------

TEST_F(DialogBehaviour, RadioButtonsClearOnlyTheirOwnGroup) {
  struct Case {
    const char* what;
    // In the second case kSmall and kPortrait are checked first; then kLarge clears kSmall in its
    // own group and leaves kPortrait, giving {0, 0, 1, 1, 0}.
    std::vector<int> clicks;
    std::vector<int> checked;  // of kRadios, in order
  } cases[] = {
      {"one per group", {kSmall, kLandscape}, {1, 0, 0, 0, 1}},
      {"a second click in a group moves the check", {kSmall, kPortrait, kLarge}, {0, 0, 1, 1, 0}},
      {"the other group is left alone", {kLandscape, kMedium, kSmall}, {1, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ThroughBothHosts(
        [&](Dialog& d) {
          for (int id : c.clicks) d.Click(id);
        },
        [&](const Dialog& d, const Recorder& r) {
          std::vector<int> checked;
          for (int id : kRadios) checked.push_back(d.Child(id)->check());
          EXPECT_EQ(checked, c.checked);
          Commands clicks;
          for (int id : c.clicks) clicks.emplace_back(id, BN_CLICKED);
          // Exactly one command for each click: the button that loses its check does not notify
          // the dialog.
          EXPECT_EQ(r.commands, clicks);
        });
  }
}

TEST_F(DialogBehaviour, ArrowKeysMoveInsideAGroupAndChooseItsRadioButton) {
  struct Case {
    const char* what;
    // The control focused first, the key pressed, and the control expected to have the focus
    // afterwards.
    int from, vk, focus;
    std::vector<int> checked;
  } cases[] = {
      {"down to the next button", kSmall, VK_DOWN, kMedium, {0, 1, 0, 0, 0}},
      {"right, the same", kSmall, VK_RIGHT, kMedium, {0, 1, 0, 0, 0}},
      {"down from the last wraps to the first", kLarge, VK_DOWN, kSmall, {1, 0, 0, 0, 0}},
      {"up from the first wraps to the last", kSmall, VK_UP, kLarge, {0, 0, 1, 0, 0}},
      {"the second group is its own", kPortrait, VK_DOWN, kLandscape, {0, 0, 0, 0, 1}},
      {"left goes back", kLandscape, VK_LEFT, kPortrait, {0, 0, 0, 1, 0}},
      {"between check boxes only the focus moves",
       kAutoCheck,
       VK_DOWN,
       kManualCheck,
       {0, 0, 0, 0, 0}},
      {"a list keeps its arrows", kNotifyList, VK_DOWN, kNotifyList, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ThroughBothHosts(
        [&](Dialog& d) {
          // A failed ASSERT leaves only this lambda; the host still goes on to the check. Setting
          // the focus does not check a radio button, so the checks seen below come from the key.
          ASSERT_TRUE(d.SetFocus(c.from));
          d.Key(c.vk);
        },
        [&](const Dialog& d, const Recorder&) {
          ASSERT_NE(d.focus(), nullptr);
          EXPECT_EQ(d.focus()->id(), c.focus);
          std::vector<int> checked;
          // For keys from kLarge or kSmall this also shows where the group ends: down from kLarge
          // goes to kSmall, not on to kPortrait.
          for (int id : kRadios) checked.push_back(d.Child(id)->check());
          EXPECT_EQ(checked, c.checked);
        });
  }
}

TEST_F(DialogBehaviour, CheckBoxesStepTheirStatesByKind) {
  struct Case {
    int id;
    // The manual kinds stay unchecked however often they are clicked, because no handler here sets
    // their state.
    std::vector<int> states;  // after each click
  } cases[] = {
      {kAutoCheck, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
      {kManualCheck, {BST_UNCHECKED, BST_UNCHECKED}},  // the handler decides
      {kAuto3State, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED, BST_CHECKED}},
      {kManual3State, {BST_UNCHECKED, BST_UNCHECKED}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ThroughBothHosts(
        [&](Dialog& d) {
          std::vector<int> seen;
          for (size_t i = 0; i < c.states.size(); ++i) {
            // Clicks and Space on the focused box are the same input.
            if (i % 2) {
              d.SetFocus(c.id);
              d.Key(VK_SPACE);
            } else {
              d.Click(c.id);
            }
            // Read straight after each input, since the state changes at once and does not wait
            // for the loop.
            seen.push_back(d.Child(c.id)->check());
          }
          EXPECT_EQ(seen, c.states);
        },
        [&](const Dialog&, const Recorder& r) {
          // The parentheses choose the count and value constructor: one BN_CLICKED for each input.
          // Manual boxes notify too, though their state does not move.
          EXPECT_EQ(r.commands, Commands(c.states.size(), {c.id, BN_CLICKED}));
        });
  }
}

// ---- input on controls that cannot take it ---------------------------------------------------

TEST_F(DialogBehaviour, InputToAHiddenOrDisabledControlIsRefused) {
  struct Case {
    const char* what;
    // These call the dialog directly, not through the script's steps, so it is the dialog that
    // refuses the input and not the scripted host.
    std::function<void(Dialog&)> act;
  } cases[] = {
      {"type into a hidden edit", [](Dialog& d) { d.Type(kHiddenEdit, "x"); }},
      {"type into a disabled edit", [](Dialog& d) { d.Type(kDisabledEdit, "x"); }},
      {"select in a disabled list",
       [](Dialog& d) {
         // Disabled in act and not in init, after the list was filled. Index 1 is a valid item, so
         // only the control's state can be the reason for the refusal.
         d.Child(kNotifyList)->Enable(false);
         d.Select(kNotifyList, 1);
       }},
      {"select text in a hidden combo",
       [](Dialog& d) {
         d.Child(kDropDown)->Show(false);
         EXPECT_FALSE(d.SelectText(kDropDown, "two"));
       }},
      {"double-click a hidden list",
       [](Dialog& d) {
         d.Child(kNotifyList)->Show(false);
         d.DoubleClick(kNotifyList, 1);
       }},
      {"click a disabled check box",
       [](Dialog& d) {
         d.Child(kAutoCheck)->Enable(false);
         d.Click(kAutoCheck);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One check serves all cases: whichever control was addressed, none of them may have changed
    // and the handler may have heard nothing.
    ThroughBothHosts(FillLists, c.act, [](const Dialog& d, const Recorder& r) {
      EXPECT_TRUE(r.commands.empty());
      EXPECT_EQ(d.Child(kHiddenEdit)->text(), "");
      EXPECT_EQ(d.Child(kDisabledEdit)->text(), "");
      EXPECT_EQ(d.Child(kNotifyList)->cursel(), -1);
      EXPECT_EQ(d.Child(kDropDown)->cursel(), -1);
      EXPECT_EQ(d.Child(kAutoCheck)->check(), BST_UNCHECKED);
    });
  }
}

// ---- keyboard --------------------------------------------------------------------------------

TEST_F(DialogBehaviour, TabMovesAmongTabStopsInTemplateOrder) {
  struct Case {
    const char* what;
    int checked;                             // radio button checked first, or 0
    int from;                                // 0: the focus init gave
    // The second member says whether Shift is held.
    std::vector<std::pair<int, bool>> keys;  // VK_TAB with shift?
    // The list must be as long as keys. Tab from kSortedCombo skips kSortedList, which gave up its
    // tab stop, and the group box. With kLarge checked it lands there although kLarge has no
    // WS_TABSTOP, and the next Tab goes on to kPortrait.
    std::vector<int> focus;                  // after each key
  } cases[] = {
      {"init gives the first tab stop, Tab the next", 0, 0, {{VK_TAB, false}}, {kNotifyList}},
      {"a list without WS_TABSTOP is passed over", 0, kSortedCombo, {{VK_TAB, false}}, {kSmall}},
      {"into a group, the checked button takes it",
       kLarge,
       kSortedCombo,
       {{VK_TAB, false}, {VK_TAB, false}},
       {kLarge, kPortrait}},
      {"hidden and disabled controls are passed over",
       0,
       kOpenNested,
       {{VK_TAB, false}, {VK_TAB, false}, {VK_TAB, false}},
       {kRun, IDOK, IDCANCEL}},
      {"Tab wraps to the first", 0, IDCANCEL, {{VK_TAB, false}}, {kName}},
      {"Shift+Tab goes back and wraps",
       0,
       kNotifyList,
       {{VK_TAB, true}, {VK_TAB, true}},
       {kName, IDCANCEL}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ThroughBothHosts(
        [&](Dialog& d) {
          ASSERT_NE(d.focus(), nullptr);
          EXPECT_EQ(d.focus()->id(), kName);  // neither init said otherwise
          // Set on the control directly and not by a click, so no command is recorded and the
          // check below can demand that there are none.
          if (c.checked) d.Child(c.checked)->SetCheck(BST_CHECKED);
          if (c.from) {
            ASSERT_TRUE(d.SetFocus(c.from));
          }
          std::vector<int> seen;
          for (auto [vk, shift] : c.keys) {
            d.Key(vk, false, shift);
            // Zero stands for no focus, so a lost focus shows up as a mismatch and not as a null
            // dereference.
            seen.push_back(d.focus() ? d.focus()->id() : 0);
          }
          EXPECT_EQ(seen, c.focus);
        },
        [](const Dialog&, const Recorder& r) { EXPECT_TRUE(r.commands.empty()); });
  }
}

TEST_F(DialogBehaviour, AltLetterActivatesTheControlOrTheOneAfterItsLabel) {
  struct Case {
    const char* what;
    std::vector<char> letters;
    // The focus after the last letter that was taken. Letters refused afterwards must not move it.
    int focus;
    Commands commands;
    // A checkedId of 0 means the case has no check state to verify.
    int checkedId, checkState;
  } cases[] = {
      {"a label hands on to its edit", {'n'}, kName, {}, 0, 0},
      {"letters fold", {'N'}, kName, {}, 0, 0},
      {"a radio button is chosen", {'s'}, kSmall, {{kSmall, BN_CLICKED}}, kSmall, BST_CHECKED},
      {"the letter need not be first",
       {'a'},
       kLandscape,
       {{kLandscape, BN_CLICKED}},
       kLandscape,
       BST_CHECKED},
      {"a check box is clicked",
       {'c'},
       kAutoCheck,
       {{kAutoCheck, BN_CLICKED}},
       kAutoCheck,
       BST_CHECKED},
      {"a shared letter reaches each control in turn",
       {'m', 'm'},
       kManual3State,
       {{kManualCheck, BN_CLICKED}, {kManual3State, BN_CLICKED}},
       kManualCheck,
       BST_UNCHECKED},
      {"a doubled ampersand is no mnemonic",
       {'p'},
       kPortrait,
       {{kPortrait, BN_CLICKED}},
       kSmall,
       BST_UNCHECKED},
      {"a push button is pressed", {'r'}, kRun, {{kRun, BN_CLICKED}}, 0, 0},
  };
  // For the shared letter the search goes on from the focused control: the first m reaches
  // kManualCheck, the second kManual3State. In the doubled ampersand case kSmall must stay
  // unchecked, as it is the control after the group box and would be chosen if &&Paper counted as
  // a label for p.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ThroughBothHosts(
        [&](Dialog& d) {
          for (char l : c.letters) EXPECT_TRUE(d.Mnemonic(l)) << l;
          // The button after the hidden label is visible, yet the letter must not be handed on to
          // it. Both failing letters come last so that the check also shows they had no effect.
          EXPECT_FALSE(d.Mnemonic('z')) << "the hidden label's";
          EXPECT_FALSE(d.Mnemonic('q')) << "nobody's";
        },
        [&](const Dialog& d, const Recorder& r) {
          ASSERT_NE(d.focus(), nullptr);
          EXPECT_EQ(d.focus()->id(), c.focus);
          EXPECT_EQ(r.commands, c.commands);
          if (c.checkedId) {
            EXPECT_EQ(d.Child(c.checkedId)->check(), c.checkState);
          }
        });
  }
}

TEST_F(DialogBehaviour, ScriptedAltFailsForALetterNobodyCarries) {
  // Declared before the host because the host's destructor may still call the sink. A sink of its
  // own is needed here, as the failure is what the test expects.
  std::vector<std::string> failures;
  ScriptedHost host([&](const std::string& f) { failures.push_back(f); });
  ScopedHost scope(host);
  host.ExpectDialog("BEHAVE").Alt('o').Alt('q');
  Recorder r;
  r.command = [](Dialog&, int id, int) { return id == kOpenNested; };
  // The failing step makes the scripted host cancel the dialog, so the run still returns.
  EXPECT_EQ(RunDialog(&r, "BEHAVE", nullptr, 0), IDCANCEL);
  // Exactly one failure shows that alt+o went through and that cancelling added no second report.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("cannot alt+q"), std::string::npos) << failures[0];
}

// ---- close box, posted messages --------------------------------------------------------------

TEST_F(DialogBehaviour, CloseBoxPostsCancelUnlessCancelIsDisabled) {
  struct Case {
    const char* what;
    bool cancelEnabled;
    Commands commands;
    intptr_t result;
  } cases[] = {
      {"Cancel enabled: posted Cancel ends it", true, {{IDCANCEL, BN_CLICKED}}, IDCANCEL},
      {"Cancel disabled: nothing happens", false, {}, kDriven},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ThroughBothHosts(
        [&](Dialog& d) {
          d.Child(IDCANCEL)->Enable(c.cancelEnabled);
          d.CloseBox();
          // Posted, so not yet handled while this input runs.
          EXPECT_FALSE(d.ended());
          // With Cancel enabled one command waits in the queue. With Cancel disabled nothing was
          // posted, the dialog stays open, and the host ends it with kDriven.
          EXPECT_EQ(PostedCount(), c.cancelEnabled ? 1u : 0u);
        },
        {},
        [&](const Recorder& r, intptr_t result) {
          // Judged after the run and not in check, because with Cancel enabled the dialog has
          // ended before check could be called.
          EXPECT_EQ(r.commands, c.commands);
          EXPECT_EQ(result, c.result);
        });
  }
}

TEST_F(DialogBehaviour, PostedMessagesArriveAfterTheHandlerReturnsInOrder) {
  struct Case {
    const char* what;
    std::function<bool(Dialog&)> init;
    std::function<void(Dialog&)> act;
    Commands commands;
  } cases[] = {
      {"posted by a command handler that then selects",
       {},
       [](Dialog& d) { d.Click(kRun); },
       {{kRun, BN_CLICKED}, {kNotifyList, LBN_SELCHANGE}, {kReturned, 0}, {900, 0}, {901, 0}}},
      {"posted during init, delivered before the first input",
       [](Dialog& d) {
         // Posted before the lists are filled, and still delivered only once init has returned. It
         // therefore precedes the selection made by the first input.
         d.PostCommand(900);
         FillLists(d);
         return false;
       },
       [](Dialog& d) { d.Select(kNotifyList, 2); },
       {{900, 0}, {kNotifyList, LBN_SELCHANGE}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ThroughBothHosts(
        c.init ? c.init : FillLists,
        [&](Dialog& d) {
          // The Recorder belongs to ThroughBothHosts and is a new one for each host, so it is
          // reached through the dialog.
          auto* r = static_cast<Recorder*>(d.handler());
          r->command = [r](Dialog& dlg, int id, int) {
            if (id != kRun) return false;
            // Both posts come before Select, yet the expected order is selection, return mark,
            // 900, 901: Select notifies within the handler, while posted commands wait for the
            // loop. Posted commands carry code 0.
            dlg.PostCommand(900);
            dlg.PostCommand(901);
            dlg.Select(kNotifyList, 0);
            r->commands.emplace_back(kReturned, 0);
            return true;
          };
          // The hook has to be in place before the input runs. In the init case 900 has arrived by
          // now and was recorded without it.
          c.act(d);
        },
        [&](const Dialog&, const Recorder& r) { EXPECT_EQ(r.commands, c.commands); });
  }
}

// ---- lists, combos and edits -----------------------------------------------------------------

TEST_F(DialogBehaviour, ComboTextGoesWithItsSelection) {
  struct Case {
    const char* what;
    // Acts on the combo itself. An index beyond the two items, like 7, returns LB_ERR and also
    // drops the selection it had.
    std::function<void(Window&)> act;
    std::string text;
    int cursel;
  } cases[] = {
      {"an item shows its text", [](Window& w) { w.SetCurSel(1); }, "two", 1},
      {"no selection, no text", [](Window& w) { w.SetCurSel(-1); }, "", -1},
      {"out of range clears both", [](Window& w) { EXPECT_EQ(w.SetCurSel(7), LB_ERR); }, "", -1},
      {"emptying the list empties the text", [](Window& w) { w.ResetContent(); }, "", -1},
      {"select by prefix shows the whole item", [](Window& w) { w.SelectString(-1, "TW"); }, "two",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ThroughBothHosts(
        FillLists,
        [&](Dialog& d) {
          Window& combo = *d.Child(kDropDown);
          // Every case starts from a selected item with its text shown, so an action that cleared
          // or changed nothing would be noticed.
          combo.SetCurSel(0);
          EXPECT_EQ(combo.text(), "one");
          c.act(combo);
        },
        [&](const Dialog& d, const Recorder&) {
          EXPECT_EQ(d.Child(kDropDown)->text(), c.text);
          EXPECT_EQ(d.Child(kDropDown)->cursel(), c.cursel);
        });
  }
}

TEST_F(DialogBehaviour, TextChangesTellTheDialogAsWin32Does) {
  struct Case {
    const char* what;
    std::function<void(Dialog&)> act;
    // A change made by the program notifies an edit's dialog just as typing does. A combo reports
    // its own code, and a label reports nothing.
    Commands commands;
  } cases[] = {
      {"SetText on an edit", [](Dialog& d) { d.Child(kName)->SetText("x"); }, {{kName, EN_CHANGE}}},
      {"typing into an edit", [](Dialog& d) { d.Type(kName, "x"); }, {{kName, EN_CHANGE}}},
      {"typing into a combo",
       [](Dialog& d) { d.Type(kDropDown, "x"); },
       {{kDropDown, CBN_EDITCHANGE}}},
      {"SetText on a label", [](Dialog& d) { d.Child(kNameLabel)->SetText("x"); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ThroughBothHosts(c.act,
                     [&](const Dialog&, const Recorder& r) { EXPECT_EQ(r.commands, c.commands); });
  }
}

// Works on a window alone, without dialog, host or clock, and so needs no fixture.
TEST(ListModel, InsertPastTheEndAppends) {
  struct Case {
    // The list has three items, so index 3 is its end. Larger positions and all the negative ones
    // here give 3 too, while 1 inserts before "b".
    int at, index;
  } cases[] = {{3, 3}, {4, 3}, {100, 3}, {-1, 3}, {-5, 3}, {1, 1}};
  for (auto c : cases) {
    // A new list for each case, because the insertion changes it.
    Window list(1, WindowClass::ListBox);
    for (const char* s : {"a", "b", "c"}) list.AddString(s);
    EXPECT_EQ(list.InsertString(c.at, "new"), c.index) << c.at;
    EXPECT_EQ(list.ItemText(c.index), "new") << c.at;
    EXPECT_EQ(list.count(), 4);
  }
}

TEST(ListModel, FindSearchesAfterStartAndWrapsToTheTop) {
  struct Case {
    int start;
    const char* text;
    // The index expected from the exact search and from the prefix search. From 0, "sales" is
    // looked for at 1 first: "sales 2" matches as a prefix, but the exact match is "SALES" at 2.
    // From 3, "other" runs through the end and the top and finds item 3 itself last.
    int exact, prefix;
  } cases[] = {
      {-1, "sales", 0, 0}, {0, "sales", 2, 1},      {2, "sales", 0, 0},     {3, "sales", 0, 0},
      {4, "sales", 0, 0},  {5, "sales", 0, 0},      {1000, "sales", 0, 0},  {3, "other", 3, 3},
      {4, "other", 3, 3},  {-1, "\xC9T\xC9", 4, 4}, {4, "\xE9t\xE9", 4, 4}, {-1, "sale", LB_ERR, 0},
  };
  // One list serves all cases since searching does not change it. It has five items, so starts 5
  // and 1000 lie past its end, and the search then begins at the top.
  Window list(1, WindowClass::ListBox);
  for (const char* s : {"Sales", "sales 2", "SALES", "Other", "\xE9t\xE9"}) list.AddString(s);
  for (auto c : cases) {
    EXPECT_EQ(list.FindStringExact(c.start, c.text), c.exact) << c.start << " " << c.text;
    EXPECT_EQ(list.FindString(c.start, c.text), c.prefix) << c.start << " " << c.text;
  }
}

// ---- timers and loops ------------------------------------------------------------------------

TEST_F(DialogBehaviour, ADialogOnTimersRunsOnThemHeadlessInsteadOfBeingAnswered) {
  struct Case {
    const char* what;
    // The first case ends on the third tick of 100 ms, so 300 ms pass. In the second the timer is
    // gone after 200 ms, nothing is left to drive the dialog, and the host presses the default
    // button.
    int endOnTick;   // EndDialog(IDOK) on this tick, 0: never
    int killOnTick;  // KillTimer on this tick, 0: never
    intptr_t result;
    int ticks;
    uint64_t elapsed;
  } cases[] = {
      {"ends itself on its third tick", 3, 0, IDOK, 3, 300},
      {"kills its timer: then the default answer (Cancel here)", 0, 2, IDCANCEL, 2, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> log;
    HeadlessHost host([&](const std::string& l) { log.push_back(l); });
    ScopedHost scope(host);
    Recorder r;
    // A pending timer is what keeps the headless host from answering the dialog at once.
    r.init = [](Dialog& d) {
      d.SetTimer(1, 100);
      return false;
    };
    r.timer = [&](Dialog& d, int) {
      // Counts the current tick and is therefore at least 1, so a case's 0 never matches.
      const int n = static_cast<int>(r.ticks.size());
      if (n == c.endOnTick) d.EndDialog(IDOK);
      if (n == c.killOnTick) d.KillTimer(1);
    };
    const uint64_t start = Now();
    // This template is used because its default button is Cancel: the default answer then differs
    // from the IDOK the handler gives.
    EXPECT_EQ(RunDialog(&r, "BEHAVE_INNER", nullptr, 0), c.result);
    EXPECT_EQ(static_cast<int>(r.ticks.size()), c.ticks);
    // Exact because the manual clock moves only to the next timer due.
    EXPECT_EQ(Now() - start, c.elapsed);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "dialog BEHAVE_INNER \"Working\" -> " + std::to_string(c.result));
  }
}

TEST_F(DialogBehaviour, TheHeadlessMainLoopRunsUntilTheMainWindowEnds) {
  struct Case {
    const char* what;
    // Five ticks of 200 ms make the 1000 ms of the first case. The other two have no timer and
    // must finish without any time passing.
    int interval;   // 0: no timer
    int endOnTick;  // 0: never
    bool postEnd;   // init posts a command that ends it
    intptr_t result;
    uint64_t elapsed;
    const char* lastLog;
  } cases[] = {
      {"ends on its fifth tick", 200, 5, false, 5, 1000,
       "main window BEHAVE \"Behaviour\" \"&Name:\" -> 5"},
      {"ends on a posted command", 0, 0, true, 901, 0,
       "main window BEHAVE \"Behaviour\" \"&Name:\" -> 901"},
      {"nothing can end it: closed", 0, 0, false, IDCANCEL, 0,
       "main window BEHAVE \"Behaviour\" \"&Name:\" -> 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> log;
    HeadlessHost host([&](const std::string& l) { log.push_back(l); });
    ScopedHost scope(host);
    Recorder r;
    r.init = [&](Dialog& d) {
      if (c.interval) d.SetTimer(1, c.interval);
      if (c.postEnd) d.PostCommand(901);
      return false;
    };
    // Only 901 is taken. IDCANCEL falls through to the Recorder's default, which is what ends the
    // window when the host closes it.
    r.command = [](Dialog& d, int id, int) {
      if (id == 901) d.EndDialog(901);
      return id == 901;
    };
    r.timer = [&](Dialog& d, int) {
      if (static_cast<int>(r.ticks.size()) == c.endOnTick) d.EndDialog(c.endOnTick);
    };
    const uint64_t start = Now();
    EXPECT_EQ(RunMainWindow(&r, "BEHAVE", 0), c.result);
    EXPECT_EQ(Now() - start, c.elapsed);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.lastLog);
    // The main window gets its destroy call once, like a dialog, however its loop came to an end.
    EXPECT_EQ(r.destroyed, 1);
  }
}

// A stop signal takes the window's own exit path: the close box, which the window may answer
// as it likes (here by saving and ending with a result of its own), or Cancel by default.
TEST_F(DialogBehaviour, AStopSignalPressesTheHeadlessMainWindowsCloseBox) {
  struct Case {
    const char* what;
    int signal;
    bool handlesClose;
    intptr_t result;
  } cases[] = {
      {"SIGTERM, the close box answered", SIGTERM, true, 77},
      {"SIGINT, the close box left to the default", SIGINT, false, IDCANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> log;
    HeadlessHost host([&](const std::string& l) { log.push_back(l); });
    ScopedHost scope(host);
    // Has to be alive before the timer raises the signal; with the default action, SIGTERM or
    // SIGINT would end the test process.
    ScopedStopSignals signals;
    struct Closer : Recorder {
      bool handlesClose = false;
      int closes = 0;
      bool OnClose(Dialog& d) override {
        ++closes;
        if (handlesClose) d.EndDialog(77);
        // True means the window has dealt with the close itself. False leaves it to the default
        // Cancel, which the Recorder turns into IDCANCEL.
        return handlesClose;
      }
    } r;
    r.handlesClose = c.handlesClose;
    r.init = [](Dialog& d) {
      // This timer never ends the window, so without the signal the loop would go on.
      d.SetTimer(1, 1000);
      return false;
    };
    r.timer = [&](Dialog&, int) {
      if (r.ticks.size() == 3) raise(c.signal);
    };
    EXPECT_EQ(RunMainWindow(&r, "BEHAVE", 0), c.result);
    // The request is acted on before another tick is delivered.
    EXPECT_EQ(r.ticks.size(), 3u);
    EXPECT_EQ(r.closes, 1);
    // The request is used up by the close, so it cannot stop the next case's window.
    EXPECT_FALSE(StopRequested());
    ASSERT_GE(log.size(), 2u);
    // The last line is the window's result, so the note about the stop is the one before it.
    EXPECT_EQ(log[log.size() - 2], "main window BEHAVE \"Behaviour\" \"&Name:\" asked to stop");
  }
}

TEST_F(DialogBehaviour, ScriptedWaitFiresTimersAsTheyFallDue) {
  TestHost t;
  Recorder r;
  r.init = [](Dialog& d) {
    d.SetTimer(1, 100);
    d.SetTimer(2, 250);
    return false;
  };
  // Both timers start at 0. Nothing is due at 99 ms, and one more millisecond fires timer 1 alone,
  // so a timer fires exactly at its interval and not before.
  t.host.ExpectDialog("BEHAVE")
      .Wait(99)
      .Check([&](const Dialog&) { EXPECT_TRUE(r.ticks.empty()); })
      .Wait(1)
      .Check([&](const Dialog&) { EXPECT_EQ(r.ticks, (std::vector<int>{1})); })
      .Wait(400)  // to 500: timer 1 at 200..500, timer 2 at 250 and 500
      .Check([&](const Dialog&) {
        // At 500 ms both timers are due, and timer 1 goes first. The first entry is the tick at
        // 100 ms from the earlier wait.
        EXPECT_EQ(r.ticks, (std::vector<int>{1, 1, 2, 1, 1, 1, 2}));
      })
      .Key(VK_ESCAPE);
  EXPECT_EQ(RunDialog(&r, "BEHAVE", nullptr, 0), IDCANCEL);
  // The three waits add up, 99 + 1 + 400, on a clock that starts at zero for each test.
  EXPECT_EQ(Now(), 500u);
}

// The owner of a nested modal dialog is disabled for its run and keeps its timers.
TEST_F(DialogBehaviour, AnOwnersTimersKeepFiringUnderANestedModalDialog) {
  struct Case {
    const char* what;
    bool headless;
  } cases[] = {{"scripted", false}, {"headless", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> log;
    ScriptedHost scripted(GTestFailureSink());
    HeadlessHost headless([&](const std::string& l) { log.push_back(l); });
    // Only the chosen host is installed; the other stays idle and has no expectations to report.
    // The cast gives both branches the common type Host.
    ScopedHost scope(c.headless ? static_cast<Host&>(headless) : scripted);

    Recorder inner;
    // Filled in by the outer dialog's init, which runs before the inner dialog can exist.
    Dialog* outerDialog = nullptr;
    std::vector<bool> ownerEnabledSeen;
    inner.init = [&](Dialog& d) {
      // Headless, the nested dialog needs a timer to stay open: four ticks of 100 ms. Scripted,
      // the Wait(400) below takes its place.
      if (c.headless) d.SetTimer(5, 100);
      return false;
    };
    inner.timer = [&](Dialog& d, int) {
      ownerEnabledSeen.push_back(outerDialog->enabled());
      if (inner.ticks.size() == 4) d.EndDialog(IDOK);
    };
    constexpr int kOpenTimer = 7;  // headless, the outer dialog opens the nested one from it
    Recorder outer;
    outer.init = [&](Dialog& d) {
      outerDialog = &d;
      d.SetTimer(1, 100);
      if (c.headless) d.SetTimer(kOpenTimer, 10);
      return false;
    };
    outer.timer = [&](Dialog& d, int id) {
      if (id != kOpenTimer) return;
      // Killed before the click because an owner's timers go on firing during the nested run;
      // otherwise it would fire again and open another dialog.
      d.KillTimer(kOpenTimer);
      // Returns only after the nested dialog has ended, as the command handler runs it to its end.
      d.Click(kOpenNested);
      d.EndDialog(IDOK);
    };
    outer.command = [&](Dialog& d, int id, int) {
      if (id != kOpenNested) return false;
      EXPECT_TRUE(d.enabled());
      // The scripted run leaves the nested dialog by Escape, the headless one by its handler's
      // fourth tick.
      EXPECT_EQ(RunDialog(&inner, "BEHAVE_INNER", &d, 0), c.headless ? IDOK : IDCANCEL);
      EXPECT_TRUE(d.enabled()) << "enabled again after the nested run";
      return true;
    };
    if (!c.headless) {
      // Expectations are queued in the order the dialogs open. The outer Escape comes after the
      // click step, which lasts as long as the whole nested run.
      scripted.ExpectDialog("BEHAVE").Click(kOpenNested).Key(VK_ESCAPE);
      scripted.ExpectDialog("BEHAVE_INNER")
          .Wait(400)
          .Check([&](const Dialog& d) {
            EXPECT_FALSE(outerDialog->enabled());
            EXPECT_EQ(d.owner(), outerDialog);
          })
          .Key(VK_ESCAPE);
    }
    RunDialog(&outer, "BEHAVE", nullptr, 0);
    // Four intervals of 100 ms passed under the nested dialog: four ticks of the owner's timer.
    std::vector<int> ownerTicks;
    // Headless, the nested dialog runs from 10 to 410 ms and the owner ticks at 100, 200, 300 and
    // 400. The tick that opened it is left out here.
    for (int id : outer.ticks)
      if (id == 1) ownerTicks.push_back(id);
    EXPECT_EQ(ownerTicks, (std::vector<int>(4, 1)));
    if (c.headless) {
      EXPECT_EQ(ownerEnabledSeen, (std::vector<bool>(4, false)));
    }
  }
}

// ---- destroy ---------------------------------------------------------------------------------

TEST_F(DialogBehaviour, DestroyIsTheRunnersLastStepWhileTheDialogIsActive) {
  struct Case {
    const char* what;
    bool throwInCommand;
    bool throwInDestroy;
  } cases[] = {
      {"ended normally", false, false},
      {"left by an exception", true, false},
      {"left by an exception, destroy throwing too", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestHost t;
    Recorder outer;
    // Set by the outer init, so the inner destroy hook can look at the owner while the runner is
    // still unwinding.
    Window* owner = nullptr;
    outer.init = [&](Dialog& d) {
      owner = &d;
      return false;
    };
    Recorder inner;
    inner.command = [&](Dialog&, int id, int) {
      // Thrown from a command handler, so it passes through the scripted step, the inner run and
      // the outer handler.
      if (c.throwInCommand && id == kRun) throw std::bad_alloc();
      return false;
    };
    inner.destroy = [&](Dialog& d) {
      EXPECT_EQ(ActiveDialog(), &d);
      // Both dialogs still count during destroy. The runner enables the owner first, then calls
      // destroy, and only afterwards gives up the active dialog.
      EXPECT_EQ(ModalDepth(), 2);
      EXPECT_TRUE(owner->enabled()) << "the owner comes back before destroy";
      // While the first exception is on its way this one must not replace it: the caller still has
      // to receive bad_alloc.
      if (c.throwInDestroy) throw std::runtime_error("destroy");
    };
    outer.command = [&](Dialog& d, int id, int) {
      if (id == kOpenNested) RunDialog(&inner, "BEHAVE", &d, 0);
      return id == kOpenNested;
    };
    // In the throwing cases this Escape is never reached. That is no failure, because the
    // expectation left the queue when the dialog opened.
    t.host.ExpectDialog("BEHAVE").Click(kOpenNested).Key(VK_ESCAPE);
    auto& e = t.host.ExpectDialog("BEHAVE");
    if (c.throwInCommand)
      e.Click(kRun);
    else
      e.Key(VK_ESCAPE);
    if (c.throwInCommand) {
      EXPECT_THROW(RunDialog(&outer, "BEHAVE", nullptr, 0), std::bad_alloc);
    } else {
      EXPECT_EQ(RunDialog(&outer, "BEHAVE", nullptr, 0), IDCANCEL);
    }
    // Each dialog is destroyed exactly once, whether it was ended or left by an exception.
    EXPECT_EQ(inner.destroyed, 1);
    EXPECT_EQ(outer.destroyed, 1);
    // The depth must return to zero even after an exception, or the next case would see a depth of
    // 3 in its destroy hook.
    EXPECT_EQ(ModalDepth(), 0);
  }
}

}  // namespace
