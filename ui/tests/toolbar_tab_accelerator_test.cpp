// A form's toolbar (a click on a button sends its command; separators, disabled buttons and a
// hidden toolbar send nothing), a tab control that shows the controls of its current page
// only, accelerator keys that run menu commands, and the right-button release over a list
// view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/host.h"
#include "ui/menu.h"
#include "ui/testing/menu_items.h"
#include "ui/testing/scripted_gtest.h"
#include "ui/window.h"

namespace ktw::ui {
namespace {

enum : int {
  kBar = 10,
  kTab = 11,
  kOnFirst = 12,
  kAlsoOnFirst = 13,
  kOnSecond = 14,
  kEverywhere = 15,
  kList = 16,
  kNewCommand = 501,
  kAddCommand = 502,
  kRefreshCommand = 601,
  kHelpKeyCommand = 602,
};

const TemplateRegistrar kFormTemplate{
    DialogTemplate{"TOOLFORM",
                   "Form",
                   {0, 0, 200, 150},
                   {
                       {kBar, WindowClass::Toolbar, "", {0, 0, 200, 14}},
                       {kTab, WindowClass::Tab, "", {4, 16, 192, 130}},
                       {kOnFirst, WindowClass::Edit, "", {10, 30, 80, 12}},
                       {kAlsoOnFirst, WindowClass::PushButton, "&Go", {100, 30, 40, 14}},
                       {kOnSecond, WindowClass::ListView, "", {10, 30, 170, 100}},
                       {kEverywhere, WindowClass::Static, "Always", {10, 135, 80, 8}},
                       {kList, WindowClass::ListView, "", {100, 50, 80, 50}},
                   }}};

struct Recorder : DialogHandler {
  std::vector<std::pair<int, int>> commands;
  std::vector<Notification> notes;
  bool OnCommand(Dialog&, int id, int code) override {
    commands.emplace_back(id, code);
    return true;
  }
  void OnNotify(Dialog&, const Notification& n) override { notes.push_back(n); }
};

ToolbarButton Button(int command, int image, std::string tip, bool enabled = true) {
  ToolbarButton b;
  b.command = command;
  b.image = image;
  b.tooltip = std::move(tip);
  b.enabled = enabled;
  return b;
}

TEST(Toolbar, OnlyAnEnabledButtonOfAShownToolbarSendsItsCommand) {
  struct Case {
    const char* what;
    int index;
    bool hideBar, disableBar;
    std::vector<std::pair<int, int>> sent;
  } cases[] = {
      {"a button", 1, false, false, {{kNewCommand, BN_CLICKED}}},
      {"a separator", 0, false, false, {}},
      {"a disabled button", 2, false, false, {}},
      {"past the last button", 3, false, false, {}},
      {"a button of a hidden toolbar", 1, true, false, {}},
      {"a button of a disabled toolbar", 1, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r;
    Dialog d(*FindTemplate("TOOLFORM"), &r, nullptr, 0);
    Window* bar = d.Child(kBar);
    bar->toolbar_buttons = {ToolbarSeparator(), Button(kNewCommand, 1, "New Event"),
                            Button(kAddCommand, 2, "Add Event", false)};
    bar->Show(!c.hideBar);
    bar->Enable(!c.disableBar);
    d.ClickToolbarButton(kBar, c.index);
    EXPECT_EQ(r.commands, c.sent);
  }
}

TEST(TabPages, OnlyTheCurrentPagesControlsAreShownAndTheirOwnStateIsKept) {
  Recorder r;
  Dialog d(*FindTemplate("TOOLFORM"), &r, nullptr, 0);
  d.Child(kTab)->parts = {"First", "Second"};
  d.Child(kAlsoOnFirst)->Show(false);  // hidden by the form itself, whatever the page
  d.SetTabPages(kTab, {{kOnFirst, kAlsoOnFirst}, {kOnSecond}});
  const auto shown = [&] {
    std::vector<int> ids;
    for (int id : {kOnFirst, kAlsoOnFirst, kOnSecond, kEverywhere})
      if (d.Child(id)->visible()) ids.push_back(id);
    return ids;
  };
  EXPECT_EQ(shown(), (std::vector<int>{kOnFirst, kEverywhere}));
  EXPECT_TRUE(r.notes.empty());  // setting the pages is no selection change

  ASSERT_TRUE(d.SetFocus(kOnFirst));
  d.Select(kTab, 1);
  EXPECT_EQ(shown(), (std::vector<int>{kOnSecond, kEverywhere}));
  EXPECT_EQ(d.Child(kTab)->position, 1);
  EXPECT_EQ(d.focus(), nullptr);  // the focus went with its page
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0].code, TCN_SELCHANGE);
  EXPECT_EQ(r.notes[0].item, 1);
  // Input cannot reach a control off its page.
  d.Type(kOnFirst, "x");
  EXPECT_EQ(d.Child(kOnFirst)->text(), "");

  // Shown again by the form while off its page: it appears when its page comes back.
  d.Child(kAlsoOnFirst)->Show(true);
  EXPECT_FALSE(d.Child(kAlsoOnFirst)->visible());
  d.SelectTab(kTab, 0, false);
  EXPECT_EQ(shown(), (std::vector<int>{kOnFirst, kAlsoOnFirst, kEverywhere}));
  EXPECT_EQ(r.notes.size(), 1u);  // a selection the form makes itself tells nobody
}

TEST(Accelerators, AKeyRunsItsCommandOnlyWhileItsMenuItemCanBeChosen) {
  struct Case {
    const char* what;
    int vk;
    bool ctrl;
    bool refreshEnabled;
    std::vector<std::pair<int, int>> sent;
  } cases[] = {
      {"F5 with Refresh enabled", VK_F5, false, true, {{kRefreshCommand, kAcceleratorCode}}},
      {"F5 with Refresh disabled", VK_F5, false, false, {}},
      {"Ctrl+F5", VK_F5, true, true, {}},
      {"a key bound to a command outside the menu",
       VK_F1,
       false,
       false,
       {{kHelpKeyCommand, kAcceleratorCode}}},
      {"a key bound to nothing", VK_TAB, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r;
    Dialog d(*FindTemplate("TOOLFORM"), &r, nullptr, 0);
    d.menu() =
        Menu({Item(600, "&Edit", true, {Item(kRefreshCommand, "Re&fresh", c.refreshEnabled)})});
    d.AddAccelerator(VK_F5, kRefreshCommand);
    d.AddAccelerator(VK_F1, kHelpKeyCommand);
    d.Key(c.vk, c.ctrl);
    EXPECT_EQ(r.commands, c.sent);
  }
}

TEST(RightClick, TheRowUnderTheMouseIsSelectedAndTheFormToldWhere) {
  Recorder r;
  Dialog d(*FindTemplate("TOOLFORM"), &r, nullptr, 0);
  Window* list = d.Child(kList);
  list->rows() = {{{"a"}, 1, true}, {{"b"}, 2, false}};
  d.RightClick(kList, 1, 30, 40);
  EXPECT_FALSE(list->rows()[0].selected);
  EXPECT_TRUE(list->rows()[1].selected);
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0].code, NM_RCLICK);
  EXPECT_EQ(r.notes[0].item, 1);
  EXPECT_EQ(r.notes[0].x, 30);
  EXPECT_EQ(r.notes[0].y, 40);
  // Over no row: the selection stays.
  d.RightClick(kList, -1, 5, 5);
  EXPECT_TRUE(list->rows()[1].selected);
  EXPECT_EQ(r.notes.back().item, -1);
}

}  // namespace
}  // namespace ktw::ui

namespace ktw::ui {
namespace {

// A tab page as a container: its controls are its children, and a page that is not current
// keeps input from all of them.
TEST(TabPages, AControlInsideAPageThatIsNotCurrentTakesNoInput) {
  Recorder r;
  Dialog d(*FindTemplate("TOOLFORM"), &r, nullptr, 0);
  Window* page = d.AddChild(std::make_unique<Window>(900, WindowClass::Static));
  Window* frame = page->AddChild(std::make_unique<Window>(901, WindowClass::GroupBox));
  frame->AddChild(std::make_unique<Window>(902, WindowClass::Edit));
  d.Type(902, "typed");
  EXPECT_EQ(d.Child(902)->text(), "typed");
  d.SetTabPages(kTab, {{}, {900}});  // page 1 is not current
  d.Type(902, "lost");
  EXPECT_EQ(d.Child(902)->text(), "typed");
  d.SelectTab(kTab, 1, false);
  d.Type(902, "back");
  EXPECT_EQ(d.Child(902)->text(), "back");
}

// Tab walks the tab stops in z-order depth first: into a page's area and the group boxes on
// it, past what is hidden, disabled or on a page that is not current, and into a radio group
// at its checked button.
TEST(TabOrder, TabWalksIntoTheCurrentPagesNestedControls) {
  enum : int {
    kPage1 = 900,
    kName,
    kFrame,
    kFirstRadio,
    kSecondRadio,
    kOff,
    kInner,
    kPage2,
    kOther
  };
  Recorder r;
  Dialog d(*FindTemplate("TOOLFORM"), &r, nullptr, 0);
  // The form's own tab stops: the tab control and the list on page 3 (kList) only.
  for (auto& c : d.children()) c->set_style(c->style() & ~WS_TABSTOP);
  d.Child(kTab)->set_style(d.Child(kTab)->style() | WS_TABSTOP);
  auto add = [](Window& parent, int id, WindowClass cls, uint32_t style) {
    return parent.AddChild(std::make_unique<Window>(id, cls, "", Rect{}, style | WS_VISIBLE));
  };
  Window* page1 = add(d, kPage1, WindowClass::Static, 0);
  add(*page1, kName, WindowClass::Edit, WS_TABSTOP);
  Window* frame = add(*page1, kFrame, WindowClass::GroupBox, 0);
  add(*frame, kFirstRadio, WindowClass::RadioButton, WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON);
  add(*frame, kSecondRadio, WindowClass::RadioButton, BS_AUTORADIOBUTTON);
  Window* off = add(*frame, kOff, WindowClass::GroupBox, 0);
  add(*off, kInner, WindowClass::Edit, WS_TABSTOP);
  Window* page2 = add(d, kPage2, WindowClass::Static, 0);
  add(*page2, kOther, WindowClass::Edit, WS_TABSTOP);
  d.SetTabPages(kTab, {{kPage1}, {kPage2}});
  d.Child(kSecondRadio)->SetCheck(BST_CHECKED);
  off->Show(false);

  struct Step {
    bool shift;
    int focus;
  };
  const auto walk = [&](int from, std::vector<Step> steps) {
    ASSERT_TRUE(d.SetFocus(from));
    for (const Step& s : steps) {
      d.Key(VK_TAB, false, s.shift);
      ASSERT_NE(d.focus(), nullptr);
      EXPECT_EQ(d.focus()->id(), s.focus) << (s.shift ? "Shift+Tab" : "Tab");
    }
  };
  {
    SCOPED_TRACE("page 1: into the page, into its group at the checked button, round again");
    walk(kTab, {{false, kName},
                {false, kSecondRadio},
                {false, kTab},
                {true, kSecondRadio},
                {true, kName},
                {true, kTab}});
  }
  {
    SCOPED_TRACE("a shown container again, and a disabled control inside it");
    off->Show(true);
    d.Child(kName)->Enable(false);
    walk(kTab, {{false, kSecondRadio}, {false, kInner}, {false, kTab}});
    d.Child(kName)->Enable(true);
    off->Show(false);
  }
  {
    SCOPED_TRACE("page 2: the controls of page 1 are out of reach");
    d.SelectTab(kTab, 1, false);
    walk(kTab, {{false, kOther}, {false, kTab}, {true, kOther}});
  }
}

// Mnemonics reach what Tab reaches: a label's letter on the current page hands on to the
// control after it, a check box's letter inside a group box clicks it, and the letters of a
// page that is not current reach nothing.
TEST(Mnemonics, ReachTheCurrentPagesNestedControlsOnly) {
  enum : int { kPage1 = 900, kLabel, kName, kFrame, kErrors, kPage2, kOther };
  Recorder r;
  Dialog d(*FindTemplate("TOOLFORM"), &r, nullptr, 0);
  auto add = [](Window& parent, int id, WindowClass cls, std::string text, uint32_t style) {
    return parent.AddChild(
        std::make_unique<Window>(id, cls, std::move(text), Rect{}, style | WS_VISIBLE));
  };
  Window* page1 = add(d, kPage1, WindowClass::Static, "", 0);
  add(*page1, kLabel, WindowClass::Static, "&Name:", 0);
  add(*page1, kName, WindowClass::Edit, "", WS_TABSTOP);
  Window* frame = add(*page1, kFrame, WindowClass::GroupBox, "Display", 0);
  add(*frame, kErrors, WindowClass::CheckBox, "&Errors", WS_TABSTOP | BS_AUTOCHECKBOX);
  Window* page2 = add(d, kPage2, WindowClass::Static, "", 0);
  add(*page2, kOther, WindowClass::CheckBox, "&Other", WS_TABSTOP | BS_AUTOCHECKBOX);
  d.SetTabPages(kTab, {{kPage1}, {kPage2}});

  EXPECT_TRUE(d.Mnemonic('n'));
  ASSERT_NE(d.focus(), nullptr);
  EXPECT_EQ(d.focus()->id(), kName);
  EXPECT_TRUE(d.Mnemonic('E'));
  EXPECT_EQ(d.Child(kErrors)->check(), BST_CHECKED);
  EXPECT_FALSE(d.Mnemonic('o')) << "a letter of the page not shown";
  EXPECT_EQ(d.Child(kOther)->check(), BST_UNCHECKED);

  d.SelectTab(kTab, 1, false);
  EXPECT_TRUE(d.Mnemonic('o'));
  EXPECT_EQ(d.Child(kOther)->check(), BST_CHECKED);
  EXPECT_FALSE(d.Mnemonic('e')) << "a letter of the page left";
  EXPECT_EQ(d.Child(kErrors)->check(), BST_CHECKED);
}

}  // namespace
}  // namespace ktw::ui

namespace ktw::ui {
namespace {

// The focus on a control inside a page goes with the page, as it does for a control that is
// itself on it; the keys that act on the focused control then cannot press it unseen.
TEST(TabPages, TheFocusInsideAPageGoesWithThePage) {
  Recorder r;
  Dialog d(*FindTemplate("TOOLFORM"), &r, nullptr, 0);
  Window* page = d.AddChild(std::make_unique<Window>(900, WindowClass::Static));
  Window* frame = page->AddChild(std::make_unique<Window>(901, WindowClass::GroupBox));
  Window* box = frame->AddChild(std::make_unique<Window>(903, WindowClass::CheckBox));
  d.SetTabPages(kTab, {{900}, {kOnSecond}});
  ASSERT_TRUE(d.SetFocus(box));
  d.Select(kTab, 1);
  EXPECT_EQ(d.focus(), nullptr);
  r.commands.clear();
  for (int vk : {VK_SPACE, VK_RETURN}) d.Key(vk);
  for (const auto& [id, code] : r.commands) EXPECT_NE(id, 903) << "key reached the hidden box";
}

}  // namespace
}  // namespace ktw::ui
