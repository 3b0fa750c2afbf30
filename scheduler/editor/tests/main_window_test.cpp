// formMain through the scripted host, against a store in the test's root: the first
// activation, the owner filter, the list's sort and selection rules, the menu and button
// states by tab and by list, the popup, the view toggles kept as settings, help and about,
// File > Scheduler Status, the exit question, and a store that cannot be opened.
#include "scheduler/editor/main_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "platform/help.h"
#include "scheduler/common/file_io.h"
#include "scheduler/common/help_about.h"
#include "scheduler/store/store_place.h"

namespace ktw::scheduler {
namespace {

using namespace editor_ids;
using Names = std::vector<std::string>;
// The caption the tests expect on the form's message boxes. The window itself carries the text
// "Scheduler", so the two are not interchangeable when a script is matched.
constexpr char kTitle[] = "KVSched";
const std::string kForm(kMainWindowTemplate);

// A test here stores its rows, queues a script on host_ and then calls form.Run(), which plays the
// script. The lambdas therefore run inside Run(), not where they are written, and the locals they
// capture by reference must live until it returns.
class MainWindow : public testing::EditorTest {
 protected:
  // The base set-up comes first. The owner key is then read once, because the list shows events of
  // this owner and the rows made by Add must carry the same key to appear.
  void SetUp() override {
    EditorTest::SetUp();
    owner_ = SchedulerSettings().OwnerKey();
  }
  // Stores a one-time event and returns its key, which the tests compare with the row's data and
  // with SelectedKey(). An empty owner stands for this installation, so a row with a truly empty
  // owner cannot be made through this helper.
  int16_t Add(const std::string& name, const std::string& date = "03/10/2026",
              const std::string& owner = "") {
    SchRecord r = OnceEvent(reportDir(), name);
    r.SD = date;
    r.Description = "about " + name;
    return StoreEvent(r, owner.empty() ? owner_ : owner);
  }
  static const ui::Window& List(const ui::Dialog& d) { return *d.Child(kLvwEvent); }
  // The Event column of the list, top to bottom.
  Names Shown(const ui::Dialog& d) const {
    // The common directory is cut off by its length, so reportDir() + "a.ktw" becomes "a.ktw".
    // This fits rows whose event lies under reportDir(); substr throws if a cell is shorter than
    // that prefix.
    Names names;
    for (const ui::ListViewRow& r : List(d).rows())
      names.push_back(r.cells[0].substr(reportDir().size()));
    return names;
  }
  // Gives the index of the first selected row, or -1 if there is none. A second selected row would
  // go unnoticed here.
  static int Selected(const ui::Dialog& d) {
    const auto& rows = List(d).rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].selected) return static_cast<int>(i);
    return -1;
  }
  // The index is a kTb number, which counts from 1 and includes the separators, while the vector
  // counts from 0. Refresh, for example, is button 9 and is read from element 8. Passing 0 would
  // read in front of the vector.
  static bool ButtonEnabled(const ui::Dialog& d, int index) {
    return d.Child(kToolbar)->toolbar_buttons[index - 1].enabled;
  }
  // Change and Remove in the Edit menu, on the toolbar and in the popup, with Run Now.
  static void ExpectListCommands(const ui::Dialog& d, const FormMain& form, bool on) {
    // The same commands are offered in three places, each with an enabled state of its own, so a
    // change that updates one of them and forgets another fails here. The form is passed as well
    // because the popup is not part of the dialog's menu.
    EXPECT_EQ(d.menu().Find(kMnuEditChange)->enabled, on);
    EXPECT_EQ(d.menu().Find(kMnuEditRemove)->enabled, on);
    EXPECT_EQ(ButtonEnabled(d, kTbChange), on);
    EXPECT_EQ(ButtonEnabled(d, kTbRemove), on);
    for (int id : {kMnuPopupChange, kMnuPopupRemove, kMnuPopupRunNow})
      EXPECT_EQ(form.popup().Find(id)->enabled, on) << id;
  }
  // Sends the notification a list view gives for a click on its header. Columns count from 0:
  // Event is 0 and Start Date is 1.
  static void ColumnClick(ui::Dialog& d, int column) {
    d.Notify({kLvwEvent, ui::LVN_COLUMNCLICK, column});
  }

  std::string owner_;
};

TEST_F(MainWindow, TheFirstActivationShowsThisOwnersEventsOnTheMaintenanceTab) {
  // b is stored before a, so the order a, b seen later can come from the list's sort but not from
  // the order of insertion.
  const int16_t b = Add("b.ktw");
  const int16_t a = Add("a.ktw");
  Add("z.ktw", "03/10/2026", "another installation");
  FormMain form;
  host_.host.ExpectDialog(kForm)
      .Check([&](const ui::Dialog& d) {
        EXPECT_EQ(d.text(), "Scheduler");
        EXPECT_EQ(form.CurrentTab(), EditorTab::Maintenance);
        EXPECT_EQ(d.Child(kTabMain)->parts, (Names{"Event", "Schedule", "Maintenance"}));
        EXPECT_TRUE(List(d).visible());
        EXPECT_FALSE(d.Child(kEventPage)->visible());
        EXPECT_FALSE(d.Child(kSchedulePage)->visible());
        EXPECT_EQ(d.focus(), d.Child(kLvwEvent));

        // Rows of another owner never appear; the list starts ascending by Event.
        EXPECT_EQ(Shown(d), (Names{"a.ktw", "b.ktw"}));
        EXPECT_EQ(Selected(d), 0);
        const ui::ListViewRow& first = List(d).rows()[0];
        // Each row carries its event's key as data. This ties the row to the store when sorting
        // has moved it, and it is the value SelectedKey() reports for the selected row.
        EXPECT_EQ(first.data, a);
        EXPECT_EQ(List(d).rows()[1].data, b);
        EXPECT_EQ(first.cells,
                  (Names{reportDir() + "a.ktw", "03/10/2026", "14:30", "about a.ktw"}));
        EXPECT_EQ(form.SelectedKey(), a);

        EXPECT_TRUE(List(d).style() & ui::LVS_REPORT);
        EXPECT_FALSE(List(d).style() & ui::LVS_EDITLABELS);
        // Four columns at W/3, W/8, W/8 and W/2: together past the right edge.
        EXPECT_EQ(List(d).columns(), (Names{"Event", "Start Date", "Start Time", "Description"}));
        // The expected widths repeat the division in float and the cut to int, so rounding cannot
        // make them differ. With a width of 240 they are 80, 30, 30 and 120, which is 260
        // together.
        const float w = static_cast<float>(List(d).rect().cx);
        EXPECT_EQ(form.column_widths(),
                  (std::vector<int>{static_cast<int>(w / 3), static_cast<int>(w / 8),
                                    static_cast<int>(w / 8), static_cast<int>(w / 2)}));

        ExpectListCommands(d, form, true);
        EXPECT_TRUE(d.menu().Find(kMnuEditRefresh)->enabled);
        EXPECT_TRUE(ButtonEnabled(d, kTbRefresh));
        EXPECT_EQ(d.menu().Find(kMnuEditRefresh)->shortcut, "F5");
        // Nothing typed on the Event tab: nothing to add.
        EXPECT_FALSE(d.menu().Find(kMnuFileAdd)->enabled);
        EXPECT_FALSE(ButtonEnabled(d, kTbAdd));
      })
      .Close();
  EXPECT_EQ(form.Run(), EditorEnd::Unloaded);
}

TEST_F(MainWindow, TheToolbarHasElevenEntriesWithTheirTipsAndImages) {
  FormMain form;
  host_.host.ExpectDialog(kForm)
      .Check([](const ui::Dialog& d) {
        const ui::Window& bar = *d.Child(kToolbar);
        EXPECT_EQ(bar.images.count, kToolbarImageCount);
        EXPECT_EQ(bar.images.cx, 16);
        EXPECT_EQ(bar.images.maskColour, ui::RGB(192, 192, 192));
        struct Entry {
          bool separator;
          const char* tip;
          int image;
        };
        // Written in toolbar order: element i is button i + 1, so "Change Event" at element 6 is
        // button 7. Image numbers start at 1, and a separator has image 0 and no tip.
        const Entry expected[kToolbarButtonCount] = {
            {true, "", 0},
            {false, "New Event", 1},
            {false, "Add Event", 2},
            {true, "", 0},
            {false, "Schedule", 3},
            {true, "", 0},
            {false, "Change Event", 4},
            {false, "Remove Event", 5},
            {false, "Refresh", 6},
            {true, "", 0},
            {false, "Scheduler Status", 7},
        };
        // Must hold before the loop, which indexes the vector by kToolbarButtonCount. On failure
        // the assertion leaves this lambda, and the script goes on.
        ASSERT_EQ(bar.toolbar_buttons.size(), static_cast<size_t>(kToolbarButtonCount));
        for (int i = 0; i < kToolbarButtonCount; ++i) {
          SCOPED_TRACE(i + 1);
          const ui::ToolbarButton& b = bar.toolbar_buttons[i];
          EXPECT_EQ(b.separator, expected[i].separator);
          EXPECT_EQ(b.tooltip, expected[i].tip);
          EXPECT_EQ(b.image, expected[i].image);
          // A separator's command is left out of the comparison; the other buttons must agree with
          // ToolbarCommand, which takes the number counted from 1.
          if (!b.separator) {
            EXPECT_EQ(b.command, ToolbarCommand(i + 1));
          }
        }
      })
      .Close();
  form.Run();
}

TEST_F(MainWindow, AnEmptyListDisablesItsCommandsAndTheyDoNothing) {
  FormMain form;
  host_.host.ExpectDialog(kForm)
      .Check([&](const ui::Dialog& d) {
        EXPECT_TRUE(List(d).rows().empty());
        ExpectListCommands(d, form, false);
      })
      .Do([](ui::Dialog& d) {
        // ChooseMenu returns false for an item that is disabled. The steps after it go around the
        // menu: a click on the disabled button, then a double click and a right click with row -1,
        // which is no row.
        EXPECT_FALSE(d.ChooseMenu(kMnuEditChange));
        EXPECT_FALSE(d.ChooseMenu(kMnuEditRemove));
        d.ClickToolbarButton(kToolbar, kTbChange - 1);
        d.DoubleClick(kLvwEvent, -1);
        d.RightClick(kLvwEvent, -1, 10, 10);
      })
      .Close();
  // The popup opens, but nothing it offers can be chosen.
  host_.host.ExpectPopupMenu().CheckPopup([](const ui::Menu& m, ui::Point) {
    for (int id : {kMnuPopupChange, kMnuPopupRemove, kMnuPopupRunNow})
      EXPECT_FALSE(m.CanChoose(id)) << id;
  });
  form.Run();
  // The window and the popup are all that was shown, so neither the disabled Change button nor the
  // double click beside the rows opened a change dialog.
  ASSERT_EQ(host_.host.shown().size(), 2u);
  EXPECT_EQ(host_.host.shown()[1].rfind("popup at ", 0), 0u);
}

// Column clicks: the first click on another column keeps the order, a second one turns it;
// dates sort as text (12/01/2025 after 02/01/2026).
TEST_F(MainWindow, ColumnClicksSortAsTextAndTheSameColumnTurnsTheOrder) {
  // As text the dates ascend 02/01/2026, 07/04/2025, 12/01/2025, giving b, c, a. In calendar order
  // it would be c, a, b, so the cases can tell the two kinds of sorting apart.
  Add("a.ktw", "12/01/2025");
  Add("b.ktw", "02/01/2026");
  Add("c.ktw", "07/04/2025");
  // The form starts on column 0 ascending, so a single click on 0 already counts as the second one
  // and turns the order. In {0, 1} the click on 0 makes it descending and the click on 1 keeps
  // that while changing the column: a, c, b.
  struct Case {
    std::vector<int> clicks;
    Names order;
    int16_t column, sortOrder;
  } cases[] = {
      {{}, {"a.ktw", "b.ktw", "c.ktw"}, 0, kSortAscending},
      {{0}, {"c.ktw", "b.ktw", "a.ktw"}, 0, kSortDescending},
      {{1}, {"b.ktw", "c.ktw", "a.ktw"}, 1, kSortAscending},
      {{1, 1}, {"a.ktw", "c.ktw", "b.ktw"}, 1, kSortDescending},
      {{0, 1}, {"a.ktw", "c.ktw", "b.ktw"}, 1, kSortDescending},
      {{1, 1, 1}, {"b.ktw", "c.ktw", "a.ktw"}, 1, kSortAscending},
  };
  // Each case builds a new form on the same store. A case that follows a descending one still
  // expects to start ascending on column 0, so the sort must not be carried from one form to the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.clicks));
    FormMain form;
    host_.host.ExpectDialog(kForm)
        .Do([&](ui::Dialog& d) {
          // Row 1 is b.ktw in the starting order. Its key is taken before the clicks, since the
          // row's index may change with every sort.
          d.Select(kLvwEvent, 1);
          const auto key = form.SelectedKey();
          for (int column : c.clicks) ColumnClick(d, column);
          EXPECT_EQ(Shown(d), c.order);
          EXPECT_EQ(form.sort_column(), c.column);
          EXPECT_EQ(form.sort_order(), c.sortOrder);
          EXPECT_EQ(form.SelectedKey(), key);  // the selection goes with its row
          // A refresh keeps the order.
          d.Key(ui::VK_F5);
          EXPECT_EQ(Shown(d), c.order);
        })
        .Close();
    form.Run();
  }
}

TEST_F(MainWindow, ARefreshKeepsTheSelectedEventOrFallsBackToTheFirst) {
  Add("b.ktw");
  const int16_t c = Add("c.ktw");
  FormMain form;
  host_.host.ExpectDialog(kForm)
      .Select(kLvwEvent, 1)
      .Do([&](ui::Dialog& d) {
        // The row goes into the store behind the open window, so the list learns of it at the
        // refresh. The selected c.ktw moves from index 1 to 2, which shows that the selection is
        // restored by key and not by position.
        Add("a.ktw");  // sorts before the selected row
        d.Key(ui::VK_F5);
        EXPECT_EQ(Shown(d), (Names{"a.ktw", "b.ktw", "c.ktw"}));
        EXPECT_EQ(Selected(d), 2);
        EXPECT_EQ(form.SelectedKey(), c);
        // Gone from the store meanwhile: the first row is selected.
        EventTable t;
        // Find puts the table on the selected event's row and Delete removes that row. The key to
        // restore is then gone, which forces the fallback to index 0.
        ASSERT_TRUE(t.Find("EventKey=" + std::to_string(c)));
        ASSERT_TRUE(t.Delete());
        EXPECT_TRUE(d.ChooseMenu(kMnuEditRefresh));
        EXPECT_EQ(Shown(d), (Names{"a.ktw", "b.ktw"}));
        EXPECT_EQ(Selected(d), 0);
        // Button 9 refreshes as well.
        Add("d.ktw");
        // ClickToolbarButton counts from 0, unlike the kTb numbers, hence the subtraction.
        d.ClickToolbarButton(kToolbar, kTbRefresh - 1);
        EXPECT_EQ(Shown(d).size(), 3u);
      })
      .Close();
  form.Run();
}

TEST_F(MainWindow, TabSwitchesSetTheMenuAndButtonStatesAndShowTheirPage) {
  Add("a.ktw");
  FormMain form;
  host_.host.ExpectDialog(kForm)
      .Select(kTabMain, 0)
      .Check([&](const ui::Dialog& d) {
        EXPECT_TRUE(d.Child(kEventPage)->visible());
        EXPECT_FALSE(List(d).visible());
        EXPECT_FALSE(d.menu().Find(kMnuEditChange)->enabled);
        EXPECT_FALSE(d.menu().Find(kMnuEditRemove)->enabled);
        EXPECT_FALSE(d.menu().Find(kMnuEditRefresh)->enabled);
        for (int b : {kTbChange, kTbRemove, kTbRefresh}) EXPECT_FALSE(ButtonEnabled(d, b)) << b;
      })
      .Do([&](ui::Dialog& d) {
        // F5 belongs to Edit > Refresh, which the Event tab disables.
        Add("b.ktw");
        d.Key(ui::VK_F5);
        // The store now holds two events but the hidden list still has one row, so F5 did nothing.
        // The second row appears later, on the switch back to the Maintenance tab.
        EXPECT_EQ(Shown(d).size(), 1u);
        // Input reaches the controls of the current page only.
        d.Type(kTextEventName, report_);
        // The name stays typed across the tab switches and is shown on the Schedule tab. The
        // script clears it before closing, because a name typed but not added makes the form ask a
        // question that this script does not answer.
        EXPECT_EQ(d.Child(kTextEventName)->text(), report_);
      })
      .Select(kTabMain, 1)
      .Check([&](const ui::Dialog& d) {
        EXPECT_TRUE(d.Child(kSchedulePage)->visible());
        EXPECT_FALSE(d.Child(kEventPage)->visible());
        EXPECT_FALSE(d.menu().Find(kMnuEditRefresh)->enabled);
        // Today's default schedule while none was chosen.
        EXPECT_EQ(d.Child(kLblDes)->text(), "Run once beginning today.");
        EXPECT_EQ(d.Child(kLblEN)->text(), report_);
      })
      .Select(kTabMain, 2)
      .Check([&](const ui::Dialog& d) {
        EXPECT_TRUE(List(d).visible());
        EXPECT_EQ(Shown(d).size(), 2u);  // the switch refreshed the list
        ExpectListCommands(d, form, true);
        EXPECT_TRUE(d.menu().Find(kMnuEditRefresh)->enabled);
        EXPECT_TRUE(ButtonEnabled(d, kTbRefresh));
      })
      .Select(kTabMain, 0)
      .Do([](ui::Dialog& d) { d.Type(kTextEventName, ""); })
      .Close();
  form.Run();
}

TEST_F(MainWindow, ThePopupOpensOnTheRightButtonWithChangeAsItsDefault) {
  Add("a.ktw");
  const int16_t b = Add("b.ktw");
  FormMain form;
  // Both points are filled in while the script runs, one by the right click and one by the popup's
  // check, and are compared after Run() has returned.
  ui::Point expectedAt, listAt;
  host_.host.ExpectDialog(kForm)
      .Do([&](ui::Dialog& d) {
        // At the mouse: the point in the list, on the screen.
        expectedAt = {d.rect().x + List(d).rect().x + 5, d.rect().y + List(d).rect().y + 7};
        // Row 0 is a.ktw. Choosing Remove in the popup takes it away with no message box scripted,
        // and the next check finds b.ktw alone in the list.
        d.RightClick(kLvwEvent, 0, 5, 7);
      })
      .Check([&](const ui::Dialog& d) { EXPECT_EQ(Shown(d), (Names{"b.ktw"})); })
      .Close();
  host_.host.ExpectPopupMenu()
      .CheckPopup([&](const ui::Menu& m, ui::Point at) {
        listAt = at;
        ASSERT_EQ(m.items().size(), 4u);
        EXPECT_EQ(m.items()[0].caption, "&Change");
        EXPECT_TRUE(m.items()[0].is_default);
        EXPECT_FALSE(m.items()[1].is_default);
        EXPECT_EQ(m.items()[1].caption, "&Remove");
        EXPECT_TRUE(m.items()[2].separator);
        EXPECT_EQ(m.items()[3].caption, "Run &Now");
      })
      .Choose(kMnuPopupRemove);
  form.Run();
  EXPECT_EQ(listAt.x, expectedAt.x);
  EXPECT_EQ(listAt.y, expectedAt.y);
  // The list was checked in the script; this looks in the store itself, where b must remain and be
  // the one row left.
  EXPECT_TRUE(Row(b));
  EXPECT_EQ(RowCount(), 1);
}

// A double click changes the row it was on: the change dialog opens for that event.
TEST_F(MainWindow, ADoubleClickOpensTheChangeDialogForTheClickedEvent) {
  // The list opens with row 0 selected and the double click goes to row 1. The title naming b.ktw
  // therefore shows that the clicked row counts, not the one selected at the start.
  Add("a.ktw");
  Add("b.ktw");
  FormMain form;
  host_.host.ExpectDialog(kForm).DoubleClick(kLvwEvent, 1).Close();
  host_.host.ExpectDialog(kChangeDialogTemplate)
      .Check([](const ui::Dialog& d) { EXPECT_EQ(d.text(), "Change Event - b.ktw"); })
      .Click(change_ids::kCancel);
  form.Run();
}

TEST_F(MainWindow, TheViewTogglesAreKeptAsSettingsAndReadAtTheNextStart) {
  // Measured in the first run and used again in the second, so they are declared outside the block
  // that ends the first form.
  int fullHeight = 0, tabTop = 0, barHeight = 0;
  {
    FormMain form;
    host_.host.ExpectDialog(kForm)
        .Check([&](const ui::Dialog& d) {
          fullHeight = d.rect().cy;
          tabTop = d.Child(kTabMain)->rect().y;
          barHeight = d.Child(kToolbar)->rect().cy;
          EXPECT_GT(barHeight, 0);
          EXPECT_TRUE(d.menu().IsChecked(kMnuViewToolbar));
          EXPECT_TRUE(d.menu().IsChecked(kMnuViewTooltips));
          EXPECT_FALSE(d.Child(kTextEventName)->tooltip().empty());
        })
        .Do([](ui::Dialog& d) {
          EXPECT_TRUE(d.ChooseMenu(kMnuViewToolbar));
          EXPECT_TRUE(d.ChooseMenu(kMnuViewTooltips));
        })
        .Check([&](const ui::Dialog& d) {
          EXPECT_FALSE(d.Child(kToolbar)->visible());
          // Hiding the toolbar gives its height back: the window gets shorter and the tab moves up
          // by the same amount. With a bar of 40, a window 400 high becomes 360.
          EXPECT_EQ(d.rect().cy, fullHeight - barHeight);
          EXPECT_EQ(d.Child(kTabMain)->rect().y, tabTop - barHeight);
          EXPECT_FALSE(d.menu().IsChecked(kMnuViewTooltips));
          EXPECT_EQ(d.Child(kTextEventName)->tooltip(), "");
          // The toolbar's own tips stay.
          EXPECT_EQ(d.Child(kToolbar)->toolbar_buttons[1].tooltip, "New Event");
        })
        .Close();
    form.Run();
  }
  // Read through a new settings object after the form is gone, so the values come from what was
  // kept and not from the window's state.
  EXPECT_EQ(SchedulerSettings().Switch(SchedulerSwitch::ShowToolbar), "0");
  EXPECT_EQ(SchedulerSettings().Switch(SchedulerSwitch::ShowTooltips), "0");

  FormMain again;
  host_.host.ExpectDialog(kForm)
      .Check([&](const ui::Dialog& d) {
        EXPECT_FALSE(d.Child(kToolbar)->visible());
        EXPECT_FALSE(d.menu().IsChecked(kMnuViewToolbar));
        EXPECT_FALSE(d.menu().IsChecked(kMnuViewTooltips));
        EXPECT_FALSE(again.tooltips());
        EXPECT_EQ(d.rect().cy, fullHeight - barHeight);
        EXPECT_EQ(d.Child(kTabMain)->rect().y, tabTop - barHeight);
        EXPECT_EQ(d.Child(kTextEventName)->tooltip(), "");
      })
      .Do([](ui::Dialog& d) { EXPECT_TRUE(d.ChooseMenu(kMnuViewToolbar)); })
      .Check([&](const ui::Dialog& d) {
        EXPECT_TRUE(d.Child(kToolbar)->visible());
        // This form started without its toolbar and must still arrive at the full height measured
        // in the first run. That fails if the start with a hidden bar shrinks the window twice or
        // forgets the bar's height.
        EXPECT_EQ(d.rect().cy, fullHeight);
        EXPECT_EQ(d.Child(kTabMain)->rect().y, tabTop);
      })
      .Close();
  again.Run();
  EXPECT_EQ(SchedulerSettings().Switch(SchedulerSwitch::ShowToolbar), "1");
}

TEST_F(MainWindow, HelpContentsSendsF1WhichOpensTheHelpFileAndAboutFollowsTheEdition) {
  // The help calls are recorded outside the form, so earlier ones are dropped first; the test
  // counts exactly two at the end.
  platform::ClearHelpCalls();
  const std::string expected = FindHelpFile(GetAppType());
  FormMain form;
  host_.host.ExpectDialog(kForm)
      .Do([](ui::Dialog& d) { EXPECT_TRUE(d.ChooseMenu(kMenuContents)); })
      .Key(ui::VK_F1)
      .Do([](ui::Dialog& d) { EXPECT_TRUE(d.ChooseMenu(kMenuAbout)); })
      .Close();
  // Without the runtime library the program shows its own box; with it, the optional
  // library is absent and nothing is shown.
  if (GetAppType() == 1)
    host_.host.ExpectMessageBox("About KVSched").CheckBox([](const ui::MessageBoxCall& c) {
      EXPECT_EQ(c.text, AboutText(kTitle, kEditorAbout));
    });
  form.Run();
  EXPECT_EQ(form.help_file(), expected);
  // One call comes from the menu item by way of F1 and one from the key pressed directly. Both
  // must ask for the contents of the same file.
  ASSERT_EQ(platform::HelpCalls().size(), 2u);
  for (const auto& call : platform::HelpCalls()) {
    EXPECT_EQ(call.file, expected);
    EXPECT_EQ(call.command, platform::HELP_CONTENTS);
  }
}

TEST_F(MainWindow, SchedulerStatusStartsTheBackgroundScheduler) {
  // A program folder without the background scheduler: each start is logged as failed.
  ASSERT_TRUE(SchedulerSettings().SetProgramDirectory(root_.string()));
  std::vector<std::string> log;
  // The sink writes into a local vector, so it is taken out again after Run() and before that
  // vector is destroyed.
  SetSchedulerLog([&](const std::string& l) { log.push_back(l); });
  FormMain form;
  host_.host.ExpectDialog(kForm)
      .Do([](ui::Dialog& d) {
        EXPECT_TRUE(d.ChooseMenu(kMnuFileStart));
        d.ClickToolbarButton(kToolbar, kTbStatus - 1);
      })
      .Close();
  form.Run();
  SetSchedulerLog({});
  // One line from the menu item and one from the toolbar button: both ways lead to a start
  // attempt, and a failed first attempt does not block the second.
  ASSERT_EQ(log.size(), 2u);
  for (const std::string& l : log) EXPECT_EQ(l.rfind("cannot start KVBGSch.exe", 0), 0u) << l;
}

TEST_F(MainWindow, ClosingWithAnEventTypedButNotAddedAsksFirst) {
  // The answer is the one given at the second close, after Cancel at the first. The cases share
  // one store, so the order matters: No leaves 0 rows, then Yes makes 1. The other way round, No
  // would still find the row added before.
  struct Case {
    int answer;
    int rowsAfter;
  } cases[] = {{ui::IDNO, 0}, {ui::IDYES, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    FormMain form;
    const auto question = [](const ui::MessageBoxCall& b) {
      EXPECT_EQ(b.text, "The Event has not been added.\r\n\r\nDo you want to add the event?");
      EXPECT_EQ(b.type, ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION);
    };
    host_.host.ExpectDialog(kForm)
        .Select(kTabMain, 0)
        .Type(kTextEventName, report_)
        .Close()
        // Cancel keeps the window open with everything as it was.
        .Check([&](const ui::Dialog& d) {
          EXPECT_FALSE(d.ended());
          EXPECT_EQ(d.Child(kTextEventName)->text(), report_);
        })
        .Close();
    // The boxes are answered in the order queued: Cancel for the first close, the case's answer
    // for the second. Both go through the same check, so the question must be unchanged when it is
    // asked again.
    host_.host.ExpectMessageBox(kTitle).Answer(ui::IDCANCEL).CheckBox(question);
    host_.host.ExpectMessageBox(kTitle).Answer(c.answer).CheckBox(question);
    EXPECT_EQ(form.Run(), EditorEnd::Unloaded);
    EXPECT_EQ(RowCount(), c.rowsAfter);
  }
}

TEST_F(MainWindow, AStoreThatCannotBeOpenedIsSaidAndTheProgramEnds) {
  main_.reset();  // nothing may hold the store open while it is spoilt
  const std::string garbage(4096, 'x');
  // The stream is a temporary that ends with this statement, so the bytes are written and the file
  // is closed before the form tries to open it.
  std::ofstream(StoreFile(), std::ios::trunc | std::ios::binary) << garbage;
  FormMain form;
  host_.host.ExpectMessageBox(kTitle).CheckBox([](const ui::MessageBoxCall& b) {
    // rfind with position 0 tests for a prefix: the fixed text must come first, and the size check
    // below requires something after it.
    EXPECT_EQ(b.text.rfind(std::string(kStoreUnusableText), 0), 0u) << b.text;
    EXPECT_GT(b.text.size(), kStoreUnusableText.size());  // with the store's reason
    EXPECT_EQ(b.type, ui::MB_ICONHAND);
  });
  EXPECT_EQ(form.Run(), EditorEnd::StoreUnusable);
  // The window ended during its load and was never shown.
  EXPECT_EQ(host_.host.shown().size(), 1u);
  // The file must be byte for byte what was written: a store that cannot be opened is neither
  // repaired nor replaced by a new one.
  std::ifstream in(StoreFile(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

}  // namespace
}  // namespace ktw::scheduler
