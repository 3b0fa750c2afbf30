// A form's toolbar on the desktop (a picture, tooltip and enabled state for each button, a line
// for each separator, a click that reaches the form as the button's command) and the controls
// a tab page holds: drawn inside the page, reached by Tab, and shown by a click on its tab.
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>

#include "qt_fixture.h"

namespace ktw::ui {
namespace {

using testing::LambdaHandler;
using testing::QtHostTest;

enum : int {
  kBar = 10,
  kTab,
  kPage1,
  kName,
  kFrame,
  kFirst,
  kSecond,
  kPage2,
  kOther,
  kNewCommand = 501,
  kAddCommand,
  kOpenAdd = 601,  // a button of the form that enables Add
};

const TemplateRegistrar kForm{{
    "QTTOOLFORM",
    "Toolbar",
    {0, 0, 200, 150},
    {
        {kBar, WindowClass::Toolbar, "", {0, 0, 200, 14}},
        {kTab, WindowClass::Tab, "", {4, 16, 192, 110}, WS_TABSTOP},
        {kOpenAdd, WindowClass::PushButton, "Allow", {4, 130, 50, 14}, Not(WS_TABSTOP)},
    },
}};

ToolbarButton Button(int command, int image, std::string tip, bool enabled = true) {
  ToolbarButton b;
  b.command = command;
  b.image = image;
  b.tooltip = std::move(tip);
  b.enabled = enabled;
  return b;
}

Window* Add(Window& parent, int id, WindowClass cls, Rect r, uint32_t style = 0) {
  return parent.AddChild(std::make_unique<Window>(id, cls, "", r, style | WS_VISIBLE));
}

// The form: the toolbar's separator, New, and a disabled Add; two pages, the first with an
// edit and a radio group in a group box, the second with an edit.
bool BuildForm(Dialog& d) {
  Window* bar = d.Child(kBar);
  bar->toolbar_buttons = {ToolbarSeparator(), Button(kNewCommand, 1, "New Event"),
                          Button(kAddCommand, 2, "Add Event", false)};
  d.Child(kTab)->parts = {"First", "Second"};
  Window* page1 = Add(d, kPage1, WindowClass::Static, {10, 40, 300, 150});
  Add(*page1, kName, WindowClass::Edit, {5, 5, 100, 20}, WS_TABSTOP);
  Window* frame = Add(*page1, kFrame, WindowClass::GroupBox, {5, 40, 200, 80});
  Add(*frame, kFirst, WindowClass::RadioButton, {5, 20, 100, 20},
      WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON);
  Add(*frame, kSecond, WindowClass::RadioButton, {5, 45, 100, 20}, BS_AUTORADIOBUTTON);
  Window* page2 = Add(d, kPage2, WindowClass::Static, {10, 40, 300, 150});
  Add(*page2, kOther, WindowClass::Edit, {5, 5, 100, 20}, WS_TABSTOP);
  d.SetTabPages(kTab, {{kPage1}, {kPage2}});
  d.SetFocus(kTab);
  return true;
}

TEST_F(QtHostTest, AToolbarButtonShowsItsPictureAndTipAndAClickSendsItsCommand) {
  LambdaHandler h;
  h.init = BuildForm;
  std::vector<std::pair<int, int>> commands;
  h.command = [&](Dialog& d, int id, int code) {
    commands.emplace_back(id, code);
    if (id == kOpenAdd) d.Child(kBar)->toolbar_buttons[2].enabled = true;
    return true;
  };
  host_->set_shown_hook([&](Dialog* d, QWidget& top) {
    ASSERT_NE(d, nullptr);
    QWidget* bar = host_->WidgetOf(*d->Child(kBar));
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->findChild<QFrame*>("separator0"), nullptr);
    auto* add = bar->findChild<QToolButton*>("button2");
    auto* make = bar->findChild<QToolButton*>("button1");
    ASSERT_NE(make, nullptr);
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(make->icon().isNull());
    EXPECT_EQ(make->toolTip(), "New Event");
    EXPECT_TRUE(make->isEnabled());
    EXPECT_TRUE(make->isVisibleTo(&top));
    EXPECT_FALSE(add->isEnabled());

    QTest::mouseClick(add, Qt::LeftButton);  // disabled: nothing
    EXPECT_TRUE(commands.empty());
    QTest::mouseClick(make, Qt::LeftButton);
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{kNewCommand, BN_CLICKED}}));

    // The form enables Add: the same button follows, and its click now reaches the form.
    QTest::mouseClick(Widget<QPushButton>(*d, kOpenAdd), Qt::LeftButton);
    EXPECT_EQ(bar->findChild<QToolButton*>("button2"), add);
    EXPECT_TRUE(add->isEnabled());
    commands.clear();
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{kAddCommand, BN_CLICKED}}));
    d->EndDialog(IDOK);
    host_->Refresh();
  });
  EXPECT_EQ(RunDialog(&h, "QTTOOLFORM", nullptr, 0), IDOK);
}

TEST_F(QtHostTest, APagesOwnControlsAreDrawnInsideItAndTabReachesThem) {
  LambdaHandler h;
  h.init = BuildForm;
  std::vector<int> focusOrder;
  bool otherHidden = false, nameInsidePage = false, secondPage = false;
  host_->set_shown_hook([&](Dialog* d, QWidget& top) {
    ASSERT_NE(d, nullptr);
    auto* name = Widget<QLineEdit>(*d, kName);
    ASSERT_NE(name, nullptr);
    nameInsidePage =
        name->parentWidget() == host_->WidgetOf(*d->Child(kPage1)) && name->isVisibleTo(&top);
    otherHidden = !Widget<QLineEdit>(*d, kOther)->isVisibleTo(&top);
    d->Child(kSecond)->SetCheck(BST_CHECKED);
    host_->Refresh();
    for (bool back : {false, false, false, true, true}) {
      QWidget* from = top.focusWidget() ? top.focusWidget() : &top;
      QTest::keyClick(from, back ? Qt::Key_Backtab : Qt::Key_Tab,
                      back ? Qt::ShiftModifier : Qt::NoModifier);
      Window* w = d->focus();
      focusOrder.push_back(w ? w->id() : 0);
      // The widget's focus follows the model's.
      if (w) {
        EXPECT_EQ(top.focusWidget(), host_->WidgetOf(*w)) << w->id();
      }
    }
    // A click on the second tab shows its page in place of the first.
    auto* bar = host_->WidgetOf(*d->Child(kTab))->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    secondPage = d->Child(kTab)->position == 1 && d->Child(kOther)->visible() &&
                 Widget<QLineEdit>(*d, kOther)->isVisibleTo(&top) &&
                 !Widget<QLineEdit>(*d, kName)->isVisibleTo(&top);
    d->EndDialog(IDOK);
    host_->Refresh();
  });
  EXPECT_EQ(RunDialog(&h, "QTTOOLFORM", nullptr, 0), IDOK);
  EXPECT_TRUE(secondPage);
  EXPECT_TRUE(nameInsidePage);
  EXPECT_TRUE(otherHidden);
  // The group is entered at its checked button; Allow has no tab stop.
  EXPECT_EQ(focusOrder, (std::vector<int>{kName, kSecond, kTab, kSecond, kName}));
}

}  // namespace
}  // namespace ktw::ui
