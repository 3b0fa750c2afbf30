// What the desktop host does with the model's loops: nested modal dialogs, timers on Qt's
// loop, the paint-only pump, message boxes, popups, modeless windows, list views, calendars
// and the keys the model gives a meaning to.
#include <QAction>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>

#include "platform/clock.h"
#include "qt_fixture.h"
#include "ui/modeless.h"
#include "ui/month_calendar.h"

namespace ktw::ui {
namespace {

using testing::LambdaHandler;
using testing::QtHostTest;

// Control ids start at 20, clear of IDOK and IDCANCEL, which sit in the same templates. kShowAgain
// belongs to no control: a test posts it as a command to see when posted messages are delivered.
enum { kRunInner = 20, kEdit, kView, kCalendar, kShowAgain };

// The form shared by the dialog tests below. OK is the default button, which is what turns Return
// typed into the edit into the IDOK command.
const TemplateRegistrar kLevel{{
    "QTLEVEL",
    "Level",
    {0, 0, 160, 60},
    {
        {kEdit, WindowClass::Edit, "", {5, 5, 100, 12}},
        {kRunInner, WindowClass::PushButton, "&Deeper", {5, 40, 50, 14}},
        {IDOK, WindowClass::DefaultButton, "OK", {60, 40, 45, 14}},
        {IDCANCEL, WindowClass::PushButton, "Cancel", {110, 40, 45, 14}},
    },
}};

// There is no OK button here, so the test that runs this form closes it with IDCANCEL and expects
// that as its result. Columns, rows and date are set by the handler's init.
const TemplateRegistrar kViews{{
    "QTVIEWS",
    "Views",
    {0, 0, 240, 180},
    {
        {kView, WindowClass::ListView, "", {5, 5, 230, 60}},
        {kCalendar, WindowClass::MonthCalendar, "", {5, 70, 150, 100}},
        {IDCANCEL, WindowClass::PushButton, "Close", {185, 160, 50, 14}},
    },
}};

// A handler whose "Deeper" button runs the same dialog again, one level further, up to depth.
struct Nesting : DialogHandler {
  // Levels still to run, this one included. It also marks the result: started at 3, the outermost
  // dialog ends with 103 and the innermost with 101.
  int depth;
  std::vector<bool>* ownerDisabledSeen;
  // One vector shared by all levels and owned by the test. It is written through only when depth
  // is above 1, so a single-level handler may pass null.
  std::vector<intptr_t>* results;
  Nesting(int d, std::vector<bool>* seen, std::vector<intptr_t>* r)
      : depth(d), ownerDisabledSeen(seen), results(r) {}
  // Going deeper happens inside the command: RunDialog returns once the inner dialog has ended, so
  // the inner levels have stored their results before this one stores its own. At depth 1 the
  // Deeper button does nothing.
  bool OnCommand(Dialog& d, int id, int) override {
    if (id == kRunInner && depth > 1) {
      Nesting inner(depth - 1, ownerDisabledSeen, results);
      results->push_back(RunDialog(&inner, "QTLEVEL", &d, 0));
      return true;
    }
    // Adding 100 keeps an OK result apart from the command ids and tells the levels apart; Cancel
    // gives the plain IDCANCEL.
    if (id == IDOK || id == IDCANCEL) d.EndDialog(id == IDOK ? 100 + depth : IDCANCEL);
    return true;
  }
};

// The hook is entered again from within its own click on Deeper, so three calls are on the stack
// at the deepest point. They unwind in reverse: Return ends level three with 101, then the clicks
// on OK give 102 and 103. The first two land in results, the last is what the outer RunDialog
// returns.
TEST_F(QtHostTest, ModalDialogsNestAndEachDisablesItsOwnerOnScreenForItsRun) {
  std::vector<bool> ownerDisabled;
  std::vector<intptr_t> results;
  int shown = 0;
  host_->set_shown_hook([&](Dialog* d, QWidget& top) {
    ASSERT_NE(d, nullptr);
    ++shown;
    // Read while the new dialog is on screen, when its owner has to be disabled. The outermost
    // dialog has no owner and adds nothing, hence two entries for three dialogs.
    if (Window* owner = d->owner()) ownerDisabled.push_back(!host_->WidgetOf(*owner)->isEnabled());
    // The third level answers OK with Enter typed into its edit, the others go deeper and then
    // end with a click on OK once the inner run is over.
    if (ModalDepth() < 3) {
      // This click returns only after the whole inner run, so the lines after it see the state the
      // inner dialog left behind.
      QTest::mouseClick(Widget<QPushButton>(*d, kRunInner), Qt::LeftButton);
      EXPECT_TRUE(top.isEnabled()) << "the owner comes back when the inner run ends";
      QTest::mouseClick(Widget<QPushButton>(*d, IDOK), Qt::LeftButton);
    } else {
      QTest::keyClick(Widget<QLineEdit>(*d, kEdit), Qt::Key_Return);
    }
  });
  Nesting outer(3, &ownerDisabled, &results);
  EXPECT_EQ(RunDialog(&outer, "QTLEVEL", nullptr, 0), 103);
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(ownerDisabled, (std::vector<bool>{true, true}));
  EXPECT_EQ(results, (std::vector<intptr_t>{101, 102}));  // innermost first
}

// Neither way out may close the widget behind the model's back: both have to arrive as the Cancel
// command, because Nesting::OnCommand is what ends the dialog with IDCANCEL.
TEST_F(QtHostTest, EscAndTheCloseBoxCancelThroughTheModel) {
  struct Case {
    const char* what;
    std::function<void(QWidget&)> act;
  };
  const std::vector<Case> cases = {
      {"Esc", [](QWidget& top) { QTest::keyClick(&top, Qt::Key_Escape); }},
      {"close box", [](QWidget& top) { top.close(); }},
  };
  for (const Case& c : cases) {
    // Null is fine at depth 1, as the branch that stores a result is never taken.
    Nesting h(1, nullptr, nullptr);  // ends on the Cancel command, as dialogs do
    host_->set_shown_hook([&](Dialog*, QWidget& top) { c.act(top); });
    EXPECT_EQ(RunDialog(&h, "QTLEVEL", nullptr, 0), IDCANCEL) << c.what;
  }
}

TEST_F(QtHostTest, TimersRunOnQtsLoopAndAnOwnersTimerKeepsFiringUnderANestedDialog) {
  LambdaHandler inner, outer;
  int outerTicks = 0, innerTicks = 0;
  outer.init = [](Dialog& d) {
    d.SetTimer(1, kMinTimerIntervalMs);
    // Posted rather than run on the spot, so that init returns before the inner dialog opens over
    // this one.
    d.PostCommand(kRunInner);
    return false;
  };
  outer.command = [&](Dialog& d, int id, int) {
    if (id == kRunInner) RunDialog(&inner, "QTLEVEL", &d, 0);
    return true;
  };
  outer.timer = [&](Dialog& d, int) {
    ++outerTicks;
    // The limit lies above the three ticks the inner dialog waits for, so the owner's timer is
    // asked to go on past the point where the inner dialog may close.
    if (outerTicks >= 6) d.EndDialog(IDOK);
  };
  inner.init = [](Dialog& d) {
    // A different id from the owner's timer 1, so a tick delivered to the wrong dialog is noticed
    // by the check in the inner handler.
    d.SetTimer(7, kMinTimerIntervalMs);
    return false;
  };
  // The inner dialog needs ticks of both timers to end. If the owner's timer stood still under it,
  // the run would not finish, so a hang here points to the owner's timer.
  inner.timer = [&](Dialog& d, int id) {
    EXPECT_EQ(id, 7);
    // The inner dialog ends after the owner's timer has fired under it a few times.
    if (++innerTicks >= 3 && outerTicks >= 3) d.EndDialog(IDOK);
  };
  EXPECT_EQ(RunDialog(&outer, "QTLEVEL", nullptr, 0), IDOK);
  EXPECT_GE(innerTicks, 3);
  EXPECT_GE(outerTicks, 6);
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
  int paints = 0;
  // Returning false passes the event on, so the watched widget still paints as usual.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The hook makes a timer due, a message waiting and a repaint pending, then pumps once and takes
// the counts at once. Only the repaint may have happened by then.
TEST_F(QtHostTest, ThePaintPumpPaintsButFiresNoTimerAndDeliversNoPostedMessage) {
  platform::ManualClock clock(std::chrono::system_clock::now());
  platform::SetClock(&clock);
  struct RestoreClock {
    // Declared after the clock and so destroyed before it: the platform never keeps a pointer to a
    // clock that is gone, even when the test returns early.
    ~RestoreClock() { platform::SetClock(nullptr); }
  } restore;
  LambdaHandler h;
  int ticks = 0, posted = 0;
  h.timer = [&](Dialog& d, int) {
    ++ticks;
    // One tick is enough; without this the timer could fire again in later turns of the loop.
    d.KillTimer(1);
  };
  h.command = [&](Dialog& d, int id, int) {
    if (id == kShowAgain) ++posted;
    if (id == IDOK) d.EndDialog(IDOK);
    return true;
  };
  // The two counts expected to be 0 start at -1, so a hook that never ran cannot pass for a pump
  // that delivered nothing.
  int paintsDuringPump = 0, ticksDuringPump = -1, postedDuringPump = -1, postedAfterPump = 0;
  host_->set_shown_hook([&](Dialog* d, QWidget& top) {
    PaintCounter counter;
    top.installEventFilter(&counter);
    d->SetTimer(1, kMinTimerIntervalMs);
    clock.Advance(std::chrono::milliseconds(100));  // the timer is due
    // Has to come before the post. Refresh lets posted messages through, as the second one below
    // shows, and would hand over kShowAgain ahead of the pump.
    host_->Refresh();
    d->PostCommand(kShowAgain);
    // Qt only schedules this repaint, which leaves the pump something to paint.
    top.update();
    host_->PumpPaint();
    paintsDuringPump = counter.paints;
    ticksDuringPump = ticks;
    postedDuringPump = posted;
    top.removeEventFilter(&counter);
    // Once the caller is done, the loop's next turn takes the message.
    host_->Refresh();
    postedAfterPump = posted;
    QTest::mouseClick(Widget<QPushButton>(*d, IDOK), Qt::LeftButton);
  });
  EXPECT_EQ(RunDialog(&h, "QTLEVEL", nullptr, 0), IDOK);
  EXPECT_GT(paintsDuringPump, 0);
  EXPECT_EQ(ticksDuringPump, 0);
  EXPECT_EQ(postedDuringPump, 0);
  EXPECT_EQ(postedAfterPump, 1);
}

TEST_F(QtHostTest, MessageBoxesOfferTheTypesButtonsAndGiveTheOneChosen) {
  struct Case {
    uint32_t type;
    QStringList buttons;
    QString defaultButton;
    int press;  // the command of the button clicked; 0: Esc
    int answer;
  };
  // Esc is tried on the first two types: a box with OK alone answers IDOK to it, one with a Cancel
  // button answers IDCANCEL. The second case with a question icon moves the default to No but
  // clicks Yes, so the answer must follow the click and not the default.
  const std::vector<Case> cases = {
      {MB_OK, {"OK"}, "OK", 0, IDOK},
      {MB_OKCANCEL, {"OK", "Cancel"}, "OK", 0, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, {"&Yes", "&No"}, "&No", IDYES, IDYES},
      {MB_YESNOCANCEL, {"&Yes", "&No", "Cancel"}, "&Yes", IDNO, IDNO},
      {MB_ABORTRETRYIGNORE, {"&Abort", "&Retry", "&Ignore"}, "&Abort", IDIGNORE, IDIGNORE},
  };
  for (const Case& c : cases) {
    QStringList buttons;
    QString defaultButton, text;
    // A message box is no dialog of the model, so the hook gets null for the dialog and the box is
    // recognised by its widget type.
    host_->set_shown_hook([&](Dialog* d, QWidget& widget) {
      EXPECT_EQ(d, nullptr);
      auto* box = qobject_cast<QMessageBox*>(&widget);
      ASSERT_NE(box, nullptr);
      text = box->text();
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
      defaultButton = box->defaultButton()->text();
      // The host names the buttons after their command, "answer" and the number: IDYES is 6, so
      // Yes is found as "answer6" whatever its caption.
      if (c.press == 0)
        QTest::keyClick(box, Qt::Key_Escape);
      else
        box->findChild<QPushButton*>(QString("answer%1").arg(c.press))->click();
    });
    // The model's text is Windows-1252, where E9 is an e with an acute accent. The box has to show
    // the same letter, spelled C3 A9 in the UTF-8 text compared below.
    EXPECT_EQ(host_->MessageBox(nullptr, "Caf\xE9 closed", "Title", c.type), c.answer) << c.type;
    EXPECT_EQ(buttons, c.buttons) << c.type;
    EXPECT_EQ(defaultButton, c.defaultButton) << c.type;
    EXPECT_EQ(text, QString::fromUtf8("Caf\xC3\xA9 closed"));
  }
}

TEST_F(QtHostTest, APopupMenuGivesTheItemChosenAndOffersNoDisabledOne) {
  auto item = [](int id, const char* caption, bool enabled = true) {
    MenuItem m;
    m.id = id;
    m.caption = caption;
    m.enabled = enabled;
    return m;
  };
  const MenuItem restore = item(1, "&Restore"), close = item(2, "&Close");
  const MenuItem off = item(3, "&Off", false);
  Menu popup({restore, MenuSeparator(), close, off});
  Window owner(0, WindowClass::Dialog);
  // Starts as true, so the check also fails when the disabled item is missing from the menu.
  bool offEnabled = true;
  host_->set_shown_hook([&](Dialog*, QWidget& widget) {
    auto* menu = qobject_cast<QMenu*>(&widget);
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions()) {
      if (a->text() == "&Off") offEnabled = a->isEnabled();
      if (a->text() == "&Close") a->trigger();
    }
    // Triggering an action from code does not close the menu, and TrackPopupMenu is still waiting
    // for it.
    menu->close();
  });
  // The result is the id of the chosen item. As 0 stands for a dismissed menu, no item that can be
  // chosen may use 0 as its id.
  EXPECT_EQ(host_->TrackPopupMenu(owner, popup, {10, 10}), 2);
  EXPECT_FALSE(offEnabled);
  host_->set_shown_hook([](Dialog*, QWidget& widget) { widget.close(); });
  EXPECT_EQ(host_->TrackPopupMenu(owner, popup, {10, 10}), 0);  // dismissed
}

TEST_F(QtHostTest, AModelessWindowShowsTakesInputWithoutALoopOfItsOwnAndGoesWhenHidden) {
  LambdaHandler h;
  std::vector<int> commands;
  h.command = [&](Dialog&, int id, int) {
    commands.push_back(id);
    return true;
  };
  auto m = ModelessDialog::Create(&h, "QTLEVEL");
  ASSERT_NE(m, nullptr);
  // A widget exists only while the window is shown: there is none before Show and none after Hide,
  // though the model's dialog lives on until Destroy. Widgets have to be looked up again after
  // each Show.
  EXPECT_EQ(host_->WidgetOf(m->dialog()), nullptr);  // made hidden
  m->Show();
  QWidget* top = host_->WidgetOf(m->dialog());
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->isVisible());
  QTest::mouseClick(Widget<QPushButton>(m->dialog(), kRunInner), Qt::LeftButton);
  // No RunDialog is active here, so the test turns the loop itself, as a program with a modeless
  // window has to.
  PumpMessages();
  EXPECT_EQ(commands, (std::vector<int>{kRunInner}));
  // The program changes the model; the next pump shows it.
  m->dialog().Child(kEdit)->SetText("status 2");
  PumpMessages();
  EXPECT_EQ(Widget<QLineEdit>(m->dialog(), kEdit)->text(), "status 2");
  m->Hide();
  EXPECT_EQ(host_->WidgetOf(m->dialog()), nullptr);
  m->Destroy();
}

TEST_F(QtHostTest, AColumnClickReachesTheHandlerAndTheRowsItSortedShowInTheirNewOrder) {
  LambdaHandler h;
  std::vector<int> clickedColumns;
  CalendarDate picked;
  // No packed date is negative, so -1 shows that no notification came.
  int32_t previous = -1;
  h.init = [](Dialog& d) {
    Window* v = d.Child(kView);
    v->columns() = {"Name", "Size"};
    v->rows() = {{{"pear", "3"}}, {{"Apple", "10"}}, {{"fig", "2"}}};
    // Set before the window is shown. It is both the date the calendar must open with and the
    // previous date reported when another is picked.
    SetCalendarDate(*d.Child(kCalendar), {2026, 3, 9});
    return false;
  };
  h.notify = [&](Dialog& d, const Notification& n) {
    if (n.id == kView && n.code == LVN_COLUMNCLICK) {
      clickedColumns.push_back(n.item);
      // Sorts the model's rows only; the test then reads the order from the widget to see that the
      // host followed.
      d.Child(kView)->SortRows(n.item, false);
    }
    if (n.id == kCalendar && n.code == MCN_SELCHANGE) {
      picked = UnpackCalendarDate(n.date);
      previous = n.previous_date;
    }
  };
  QStringList before, after;
  QDate shownDate;
  host_->set_shown_hook([&](Dialog* d, QWidget&) {
    auto* view = Widget<QTreeWidget>(*d, kView);
    ASSERT_NE(view, nullptr);
    // Reads the names from the tree widget and not from the model, so both lists are what is on
    // screen.
    auto names = [view] {
      QStringList l;
      for (int i = 0; i < view->topLevelItemCount(); ++i) l << view->topLevelItem(i)->text(0);
      return l;
    };
    before = names();
    QHeaderView* header = view->header();
    // The header is a scrolling view of its own and takes mouse input on its viewport. The point
    // lies 5 pixels inside the first column at half height, away from the section's edges.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionPosition(0) + 5, header->height() / 2));
    // Read with no Refresh in between: the new order has to be there when the click returns.
    after = names();
    auto* calendar = Widget<QCalendarWidget>(*d, kCalendar);
    shownDate = calendar->selectedDate();
    // A person clicks the 12th.
    emit calendar->clicked(QDate(2026, 3, 12));
    QTest::mouseClick(Widget<QPushButton>(*d, IDCANCEL), Qt::LeftButton);
  });
  EXPECT_EQ(RunDialog(&h, "QTVIEWS", nullptr, 0), IDCANCEL);
  EXPECT_EQ(before, (QStringList{"pear", "Apple", "fig"}));
  EXPECT_EQ(clickedColumns, (std::vector<int>{0}));
  EXPECT_EQ(after, (QStringList{"Apple", "fig", "pear"}));
  EXPECT_EQ(shownDate, QDate(2026, 3, 9));
  EXPECT_EQ(picked, (CalendarDate{2026, 3, 12}));
  // Dates travel packed as year, month and day in decimal: 2026 * 10000 + 3 * 100 + 9 = 20260309.
  EXPECT_EQ(previous, 20260309);
}

// A window that is minimized and hidden with an icon stays visible as minimized, since without a
// notification area nobody could bring it back. The three looks are taken with the icon, after its
// removal and after showing it again.
TEST_F(QtHostTest, WithoutANotificationAreaAWindowHiddenWithAnIconStaysOnTheTaskBar) {
  ASSERT_FALSE(host_->HasNotificationArea());  // offscreen has none
  LambdaHandler h;
  struct Seen {
    bool visible, minimized;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  host_->set_shown_hook([&](Dialog* d, QWidget& top) {
    auto look = [&] { seen.push_back({top.isVisible(), top.isMinimized()}); };
    host_->AddNotifyIcon(*d, 1, WM_USER + 1, "tip");
    d->SetWindowState(WindowState::Minimized);
    d->Show(false);  // hidden "in the notification area"
    host_->Refresh();
    look();
    // No Refresh follows: removing the icon must hide the widget at once.
    host_->DeleteNotifyIcon(*d, 1);  // no icon: hidden is hidden
    look();
    d->Show(true);
    d->SetWindowState(WindowState::Normal);
    host_->Refresh();
    look();
    d->EndDialog(IDOK);
    host_->Refresh();
  });
  EXPECT_EQ(RunDialog(&h, "QTLEVEL", nullptr, 0), IDOK);
  EXPECT_EQ(seen, (std::vector<Seen>{{true, true}, {false, true}, {true, false}}));
}

TEST_F(QtHostTest, TextIsMeasuredWithTheDialogFont) {
  const QFontMetrics fm(DialogFont());
  // The position passes through unchanged, while width and height come back as the size of the
  // text, not the 1000 and 0 passed in.
  const Rect one = host_->MeasureText("Report", {4, 6, 1000, 0}, 0);
  EXPECT_EQ(one.x, 4);
  EXPECT_EQ(one.y, 6);
  EXPECT_EQ(one.cx, fm.horizontalAdvance("Report"));
  EXPECT_EQ(one.cy, fm.height());
  // Word breaks inside a narrow width: more lines, none wider than the width.
  const int narrow = fm.horizontalAdvance("Report writer");
  const Rect wrapped = host_->MeasureText("Report writer report writer report writer",
                                          {0, 0, narrow, 0}, DT_WORDBREAK);
  EXPECT_LE(wrapped.cx, narrow);
  EXPECT_GE(wrapped.cy, 3 * fm.height());
  // Two lines by their line break.
  EXPECT_EQ(host_->MeasureText("a\r\nb", {0, 0, 100, 0}, 0).cy, 2 * fm.height());
  // A word wider than the width keeps a line of its own rather than being cut.
  const Rect longWord = host_->MeasureText("Reportwriter", {0, 0, 5, 0}, DT_WORDBREAK);
  // The result can be wider than the width asked for, here more than 5, so a caller cannot take
  // that width as an upper limit.
  EXPECT_EQ(longWord.cx, fm.horizontalAdvance("Reportwriter"));
  EXPECT_EQ(longWord.cy, fm.height());
}

}  // namespace
}  // namespace ktw::ui
