// Menus (which items a person can choose, and what choosing sends), list-view sorting by a
// column, and the notification-area icons every host keeps.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/headless_host.h"
#include "ui/host.h"
#include "ui/menu.h"
#include "ui/testing/menu_items.h"
#include "ui/window.h"

namespace ktw::ui {
namespace {

// The tests build menus, dialogs and list windows directly, act on them through their own methods,
// and compare the outcome with literal expectations. Where a dialog is needed, a recording handler
// stands behind it and keeps what arrives. A menu choice reaches that handler within the call,
// while an icon event arrives only after DeliverPosted. The template has no controls because its
// dialogs serve only to own a menu or an icon.
const TemplateRegistrar kMenuDialog{DialogTemplate{"MENUDLG", "Menus", {0, 0, 100, 50}, {}}};

// Keeps commands as (id, code) and other messages as (wparam, lparam). The message number is
// dropped, so a test using this cannot tell which message carried the pair.
struct Recorder : DialogHandler {
  std::vector<std::pair<int, int>> commands;
  std::vector<std::pair<intptr_t, intptr_t>> messages;
  bool OnCommand(Dialog&, int id, int code) override {
    commands.emplace_back(id, code);
    return true;
  }
  intptr_t OnMessage(Dialog&, uint32_t, intptr_t wparam, intptr_t lparam) override {
    messages.emplace_back(wparam, lparam);
    return 0;
  }
};

// Item 21 is itself enabled but sits under the disabled item 2, while 13 is disabled under an
// enabled title. The two ways of being unavailable can thus be tested apart.
Menu SampleMenu() {
  return Menu(
      {Item(1, "&File", true,
            {Item(11, "&Open"), MenuSeparator(), Item(12, "E&xit"), Item(13, "&Gone", false)}),
       Item(2, "&Options", false, {Item(21, "&Always On Top")})});
}

TEST(Menus, OnlyAnEnabledCommandItemCanBeChosenAndChoosingItSendsItsCommand) {
  struct Case {
    const char* what;
    int id;
    bool chosen;
  } cases[] = {
      {"an enabled item", 12, true},
      {"a disabled item", 13, false},
      {"an item under a disabled title", 21, false},
      {"a submenu's title", 1, false},
      {"no such item", 99, false},
      {"a separator's id", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new recorder and dialog for each case keep an earlier choice out of this comparison: 12
    // must leave exactly {12, 0}, and 21 must leave nothing.
    Recorder r;
    Dialog d(*FindTemplate("MENUDLG"), &r, nullptr, 0);
    d.menu() = SampleMenu();
    EXPECT_EQ(d.ChooseMenu(c.id), c.chosen);
    std::vector<std::pair<int, int>> sent;
    if (c.chosen) sent.emplace_back(c.id, 0);
    EXPECT_EQ(r.commands, sent);
  }
}

TEST(Menus, CheckMarksAndStatesAreFoundAnywhereInTheTree) {
  Menu m = SampleMenu();
  EXPECT_TRUE(m.Check(21, true));
  EXPECT_TRUE(m.IsChecked(21));
  EXPECT_FALSE(m.IsChecked(11));
  EXPECT_FALSE(m.Check(99, true));
  // Enabling the title alone is enough for 21, whose own state was never disabled.
  EXPECT_TRUE(m.Enable(2, true));
  EXPECT_TRUE(m.CanChoose(21));
}

TEST(ListViewSort, RowsSortByOneColumnWithoutRegardToCaseAndKeepTiesInOrder) {
  struct Case {
    int column;
    bool descending;
    std::vector<intptr_t> order;  // the rows' data after the sort
  } cases[] = {
      {0, false, {2, 1, 3, 4}},
      {0, true, {4, 3, 1, 2}},
      {1, false, {4, 1, 3, 2}},  // 4 has no second cell: empty sorts first; 1 and 3 tie
      {1, true, {2, 1, 3, 4}},
  };
  // Descending is not ascending reversed. On column 1, rows 1 and 3 tie, so 4, 1, 3, 2 becomes 2,
  // 1, 3, 4; a plain reversal would give 2, 3, 1, 4.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + (c.descending ? " descending" : " ascending"));
    Window list(1, WindowClass::ListView);
    list.rows() = {{{"beta", "same"}, 1, false},
                   {{"Alpha", "zed"}, 2, true},
                   {{"gamma", "SAME"}, 3, false},
                   {{"zulu"}, 4, false}};
    list.SortRows(c.column, c.descending);
    std::vector<intptr_t> order;
    for (const ListViewRow& row : list.rows()) order.push_back(row.data);
    EXPECT_EQ(order, c.order);
    // Selection travels with the row, not the position: only the row with data 2 may be selected,
    // wherever it lands.
    for (const ListViewRow& row : list.rows()) EXPECT_EQ(row.selected, row.data == 2);
  }
}

TEST(NotifyIcons, AnIconKeepsItsTipCutToTheFieldAndHandsItsEventsToTheOwner) {
  HeadlessHost host([](const std::string&) {});
  Recorder r;
  Dialog d(*FindTemplate("MENUDLG"), &r, nullptr, 0);
  constexpr uint32_t kCallback = WM_MOUSEMOVE;
  EXPECT_TRUE(host.AddNotifyIcon(d, 1, kCallback, "Active Jobs for today: 0"));
  EXPECT_FALSE(host.AddNotifyIcon(d, 1, kCallback, "twice"));
  ASSERT_NE(host.FindNotifyIcon(d, 1), nullptr);
  EXPECT_EQ(host.FindNotifyIcon(d, 1)->tip, "Active Jobs for today: 0");

  // This must be at least kNotifyTipLength long, or the expected string would be longer than the
  // tip given.
  const std::string longTip(100, 'x');
  EXPECT_TRUE(host.ModifyNotifyTip(d, 1, longTip));
  EXPECT_EQ(host.FindNotifyIcon(d, 1)->tip, std::string(kNotifyTipLength, 'x'));

  // An icon event is posted: the owner sees it once the loop delivers it.
  EXPECT_TRUE(host.NotifyIconEvent(d, 1, WM_LBUTTONDBLCLK));
  EXPECT_TRUE(r.messages.empty());
  DeliverPosted();
  // The icon's id arrives as wparam and the mouse message as lparam.
  EXPECT_EQ(r.messages, (std::vector<std::pair<intptr_t, intptr_t>>{{1, WM_LBUTTONDBLCLK}}));

  EXPECT_FALSE(host.NotifyIconEvent(d, 2, WM_LBUTTONDBLCLK));
  EXPECT_TRUE(host.DeleteNotifyIcon(d, 1));
  EXPECT_FALSE(host.DeleteNotifyIcon(d, 1));
  EXPECT_TRUE(host.notify_icons().empty());
  EXPECT_EQ(host.TrackPopupMenu(d, SampleMenu(), {10, 20}), 0);
}

}  // namespace
}  // namespace ktw::ui
