// Dialogs of the model drawn offscreen: each control where its template puts it, the widgets
// showing the model's state, and a person's clicks and typing reaching the handlers.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "qt_fixture.h"

namespace ktw::ui {
namespace {

using testing::LambdaHandler;
using testing::QtHostTest;

// Ids start at 10 to stay clear of IDOK and IDCANCEL, which share the template.
enum { kName = 10, kLabel, kList, kCombo, kCheck, kSmall, kLarge, kGroup };

// WS_GROUP on Small starts a radio group that Large joins by following it without the style, so
// their order matters. The list has no LBS_SORT and keeps its strings as added. The layout test
// counts ten controls, so adding one here means changing that number.
const TemplateRegistrar kForm{{
    "QTFORM",
    "Form \xC4nderung",  // Windows-1252: an A umlaut
    {0, 0, 200, 120},
    {
        {kLabel, WindowClass::Static, "&Name:", {5, 7, 40, 8}},
        {kName, WindowClass::Edit, "", {50, 5, 100, 12}, ES_AUTOHSCROLL},
        {kList, WindowClass::ListBox, "", {5, 22, 80, 50}, LBS_NOTIFY},
        {kCombo, WindowClass::ComboBox, "", {95, 22, 80, 60}, CBS_DROPDOWNLIST},
        {kGroup, WindowClass::GroupBox, "Size", {95, 40, 80, 40}},
        {kSmall, WindowClass::RadioButton, "&Small", {100, 50, 60, 10}, WS_GROUP | WS_TABSTOP},
        {kLarge, WindowClass::RadioButton, "&Large", {100, 62, 60, 10}},
        {kCheck, WindowClass::CheckBox, "&Mode", {5, 80, 60, 10}},
        {IDOK, WindowClass::DefaultButton, "OK", {90, 100, 50, 14}},
        {IDCANCEL, WindowClass::PushButton, "Cancel", {145, 100, 50, 14}},
    },
}};

// Template rectangles are in dialog units: a quarter of the font's base width across and an eighth
// of its base height down. The expected pixels are worked out from the template itself, so the
// test holds for whatever font the run has.
TEST_F(QtHostTest, EveryControlLiesWhereItsTemplatePutsItInTheFontsBaseUnits) {
  const DialogBaseUnits base = BaseUnitsOf(DialogFont());
  ASSERT_GT(base.x, 0);
  EXPECT_EQ(host_->metrics().baseUnitX, base.x);
  EXPECT_EQ(host_->metrics().baseUnitY, base.y);
  LambdaHandler h;
  int checked = 0;
  host_->set_shown_hook([&](Dialog* d, QWidget& top) {
    ASSERT_NE(d, nullptr);
    const DialogTemplate* t = FindTemplate("QTFORM");
    for (const ControlTemplate& c : t->controls) {
      QWidget* w = host_->WidgetOf(*d->Child(c.id));
      ASSERT_NE(w, nullptr) << c.id;
      // With base units of 8 by 16, for example, the name edit {50, 5, 100, 12} lies at x = 50 * 8
      // / 4 = 100, y = 5 * 16 / 8 = 10 and is 200 by 24. Multiplying before dividing matters, as
      // integer division drops the remainder.
      const QRect expected(c.rect.x * base.x / 4, c.rect.y * base.y / 8, c.rect.cx * base.x / 4,
                           c.rect.cy * base.y / 8);
      EXPECT_EQ(w->geometry().topLeft(), expected.topLeft()) << c.id;
      EXPECT_EQ(w->width(), expected.width()) << c.id;
      // A closed combo box is one line high; its template height holds the list.
      if (c.cls == WindowClass::ComboBox)
        EXPECT_LE(w->height(), expected.height()) << c.id;
      else
        EXPECT_EQ(w->height(), expected.height()) << c.id;
      // Counted so that a hook that never ran, or a loop that stopped early, fails the test.
      ++checked;
    }
    // The area inside the frame, which is what the template's own size describes: with the same
    // base units, 200 by 120 gives 400 by 240 pixels.
    QWidget* client = top.findChild<QWidget*>("client");
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->size(), QSize(t->rect.cx * base.x / 4, t->rect.cy * base.y / 8));
    EXPECT_EQ(top.windowTitle(), QString::fromUtf8("Form \xC3\x84nderung"));
    d->EndDialog(IDOK);
    host_->Refresh();
  });
  EXPECT_EQ(RunDialog(&h, "QTFORM", nullptr, 0), IDOK);
  EXPECT_EQ(checked, 10);
}

TEST_F(QtHostTest, ClicksAndTypingReachTheHandlerAndTheWidgetsFollowTheModel) {
  LambdaHandler h;
  std::vector<std::pair<int, int>> commands;
  h.init = [](Dialog& d) {
    for (const char* s : {"Beta", "alpha", "Gamma"}) d.Child(kList)->AddString(s);
    d.Child(kCombo)->AddString("one");
    d.Child(kCombo)->AddString("two");
    return false;
  };
  // Records every command in order of arrival, and only OK ends the dialog, so the end of the list
  // can be checked afterwards.
  h.command = [&](Dialog& d, int id, int code) {
    commands.emplace_back(id, code);
    if (id == IDOK) d.EndDialog(IDOK);
    return true;
  };
  std::string typed;
  bool checkedOnScreen = false, largeOnScreen = false, smallCleared = false;
  host_->set_shown_hook([&](Dialog* d, QWidget&) {
    ASSERT_NE(d, nullptr);
    auto* edit = Widget<QLineEdit>(*d, kName);
    testing::TypeText(edit, QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"));
    // Read from the model, not the widget: four Windows-1252 bytes for a word that takes six in
    // UTF-8.
    typed = d->Child(kName)->text();
    // Anywhere in the rectangle, the blank right of the label too.
    QCheckBox* check = Widget<QCheckBox>(*d, kCheck);
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(check->width() - 2, check->height() / 2));
    checkedOnScreen = Widget<QCheckBox>(*d, kCheck)->isChecked();
    // Small is chosen first so that there is a mark to clear; clicking Large alone would leave
    // Small unmarked in any case.
    QTest::mouseClick(Widget<QRadioButton>(*d, kSmall), Qt::LeftButton);
    QTest::mouseClick(Widget<QRadioButton>(*d, kLarge), Qt::LeftButton);
    largeOnScreen = Widget<QRadioButton>(*d, kLarge)->isChecked();
    smallCleared = !Widget<QRadioButton>(*d, kSmall)->isChecked();
    // The list as the model sorted it, and a click selecting a row of it.
    auto* list = Widget<QListWidget>(*d, kList);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "Beta");  // no LBS_SORT: the order they came in
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(2)).center());
    // Rows count from 0, so 2 is "Gamma". The model must know it as soon as the click returns.
    EXPECT_EQ(d->Child(kList)->cursel(), 2);
    // A selection the model makes shows.
    d->Child(kCombo)->SetCurSel(1);
    // A change made by the program reaches the widget with the host's next refresh, so the combo
    // box is read after this.
    host_->Refresh();
    EXPECT_EQ(Widget<QComboBox>(*d, kCombo)->currentText(), "two");
    QTest::mouseClick(Widget<QPushButton>(*d, IDOK), Qt::LeftButton);
  });
  EXPECT_EQ(RunDialog(&h, "QTFORM", nullptr, 0), IDOK);
  EXPECT_EQ(typed, "Gr\xFC\xDF");  // Windows-1252 in the model
  EXPECT_TRUE(checkedOnScreen);
  EXPECT_TRUE(largeOnScreen);
  EXPECT_TRUE(smallCleared);
  // The list's command comes directly before OK's, which also shows that the combo box selection
  // set by the program in between sent no command.
  const std::vector<std::pair<int, int>> tail(commands.end() - 2, commands.end());
  EXPECT_EQ(tail, (std::vector<std::pair<int, int>>{{kList, LBN_SELCHANGE}, {IDOK, BN_CLICKED}}));
  // Only the presence of the edit's change command is checked, not how many the four letters
  // caused.
  EXPECT_NE(std::find(commands.begin(), commands.end(), std::make_pair(int(kName), EN_CHANGE)),
            commands.end());
}

}  // namespace
}  // namespace ktw::ui
