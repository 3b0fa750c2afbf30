// A window's state changes reach its dialog's handler as WM_SIZE, and the scripted host plays
// popup menus opened at a point: the item a script chooses, and the failures of a popup nobody
// expected or an item that cannot be chosen.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/host.h"
#include "ui/menu.h"
#include "ui/testing/menu_items.h"
#include "ui/testing/scripted_host.h"
#include "ui/window.h"

namespace ktw::ui {
namespace {

const TemplateRegistrar kStateDialog{DialogTemplate{
    "STATEDLG", "States", {0, 0, 100, 50}, {{7, WindowClass::ListBox, "", {0, 0, 90, 40}}}}};

struct SizeRecorder : DialogHandler {
  std::vector<std::pair<intptr_t, WindowState>> sizes;  // the kind, and the state it was sent in
  intptr_t OnMessage(Dialog& d, uint32_t msg, intptr_t wparam, intptr_t) override {
    if (msg == WM_SIZE) sizes.emplace_back(wparam, d.window_state());
    return 0;
  }
};

TEST(WindowState, AChangeOfADialogsStateIsSentToItsHandlerOnce) {
  SizeRecorder r;
  Dialog d(*FindTemplate("STATEDLG"), &r, nullptr, 0);
  d.SetWindowState(WindowState::Normal);  // no change
  d.SetWindowState(WindowState::Minimized);
  d.SetWindowState(WindowState::Minimized);
  d.SetWindowState(WindowState::Maximized);
  d.SetWindowState(WindowState::Normal);
  const std::vector<std::pair<intptr_t, WindowState>> expected = {
      {SIZE_MINIMIZED, WindowState::Minimized},
      {SIZE_MAXIMIZED, WindowState::Maximized},
      {SIZE_RESTORED, WindowState::Normal}};
  EXPECT_EQ(r.sizes, expected);
  // A control's state is its own: nothing is sent for it.
  d.Child(7)->SetWindowState(WindowState::Minimized);
  EXPECT_EQ(r.sizes.size(), 3u);
  EXPECT_EQ(d.Child(7)->window_state(), WindowState::Minimized);
}

TEST(ScriptedPopupMenus, TheScriptChoosesTheItemAndSeesWhereTheMenuOpened) {
  std::vector<std::string> failures;
  {
    ScriptedHost host([&](const std::string& f) { failures.push_back(f); });
    Dialog d(*FindTemplate("STATEDLG"), nullptr, nullptr, 0);
    const Menu popup(
        {Item(1, "&Popup"), Item(11, "&Restore"), MenuSeparator(), Item(12, "&Gone", false)});
    Point seen;
    host.ExpectPopupMenu()
        .CheckPopup([&](const Menu& m, Point at) {
          seen = at;
          EXPECT_EQ(m.items().size(), 4u);
        })
        .Choose(11);
    host.ExpectPopupMenu();  // nothing chosen
    EXPECT_EQ(host.TrackPopupMenu(d, popup, {40, 30}), 11);
    EXPECT_EQ(seen.x, 40);
    EXPECT_EQ(seen.y, 30);
    EXPECT_EQ(host.TrackPopupMenu(d, popup, {0, 0}), 0);
    EXPECT_TRUE(failures.empty());

    host.ExpectPopupMenu().Choose(12);
    EXPECT_EQ(host.TrackPopupMenu(d, popup, {0, 0}), 0);  // disabled
    EXPECT_EQ(host.TrackPopupMenu(d, popup, {0, 0}), 0);  // nobody expected it
    host.ExpectPopupMenu();
    EXPECT_EQ(host.MessageBox(nullptr, "text", "Box", MB_OK), IDOK);  // a box instead
    EXPECT_EQ(host.shown(),
              (std::vector<std::string>{"popup at 40,30", "popup at 0,0", "popup at 0,0",
                                        "popup at 0,0", "box Box: text"}));
  }
  ASSERT_EQ(failures.size(), 4u);
  EXPECT_NE(failures[0].find("no item 12"), std::string::npos) << failures[0];
  EXPECT_NE(failures[1].find("unexpected popup menu (expected nothing)"), std::string::npos)
      << failures[1];
  EXPECT_NE(failures[2].find("unexpected message box"), std::string::npos) << failures[2];
  EXPECT_NE(failures[3].find("popup menu"), std::string::npos) << failures[3];
  EXPECT_NE(failures[3].find("never shown"), std::string::npos) << failures[3];
}

}  // namespace
}  // namespace ktw::ui
