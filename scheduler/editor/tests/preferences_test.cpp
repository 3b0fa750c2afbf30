// Preferences (DefaultReports) against a store in the test's root: what the load shows, OK
// writing the directory list's path, Cancel writing nothing, the directory chooser, a stored
// directory the list cannot take, and View > Preferences showing it without a modal loop.
#include "scheduler/editor/preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor_fixture.h"
#include "platform/paths.h"
#include "runtime/dialogs/directory.h"
#include "scheduler/editor/main_window.h"

namespace ktw::scheduler {
namespace {

using namespace default_reports_ids;
namespace fs = std::filesystem;

class Preferences : public testing::EditorTest {
 protected:
  static std::string Stored() { return SchedulerSettings().DefaultReportDirectory(); }
  static void Store(const std::string& dir) {
    ASSERT_TRUE(SchedulerSettings().SetDefaultReportDirectory(dir));
  }
  static std::string Label(const DefaultReports& p) {
    return p.window()->Child(kLDefaultDir)->text();
  }
  // The folder browser: into `sub` of the folder it opened in, then OK or Cancel.
  void ExpectChooser(const std::string& sub, int button) {
    host_.host.ExpectDialog("KTW_BrowseFolder").SelectText(dialogs::kBrowseList, sub).Click(button);
  }
};

TEST_F(Preferences, OkWritesTheListsPathWhichDropsTheClosingSeparator) {
  Store(reportDir());  // ends in "/"
  DefaultReports prefs;
  prefs.Show(nullptr);
  ASSERT_NE(prefs.window(), nullptr);
  EXPECT_EQ(prefs.window()->text(), "Preferences");
  EXPECT_TRUE(prefs.window()->visible());
  EXPECT_EQ(Label(prefs), reports_.string());
  prefs.window()->Click(kOK);
  EXPECT_EQ(prefs.window(), nullptr);
  EXPECT_EQ(Stored(), reports_.string());
  EXPECT_EQ(host_.host.shown(), (std::vector<std::string>{"modeless DEFAULTREPORTS"}));
}

TEST_F(Preferences, TheChooserChangesTheLabelAndOnlyOkWritesIt) {
  fs::create_directories(reports_ / "monthly");
  Store(reports_.string());
  struct Case {
    int closeWith;
    std::string stored;
  } cases[] = {{kCancel, reports_.string()}, {kOK, (reports_ / "monthly").string()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closeWith);
    DefaultReports prefs;
    prefs.Show(nullptr);
    ExpectChooser("monthly", ui::IDOK);
    prefs.window()->Click(kDirList);
    EXPECT_EQ(Label(prefs), (reports_ / "monthly").string());
    EXPECT_EQ(prefs.path(), (reports_ / "monthly").string());
    // A chooser left by Cancel changes nothing.
    ExpectChooser("..", ui::IDCANCEL);
    prefs.window()->Click(kDirList);
    EXPECT_EQ(Label(prefs), (reports_ / "monthly").string());
    prefs.window()->Click(c.closeWith);
    EXPECT_EQ(Stored(), c.stored);
  }
}

// Without a stored directory the list starts in the current one; OK must store it as a
// system text (Windows-1252), as every other directory the dialogs hand back, so that the
// file dialogs find it again. Taken as the host's UTF-8 bytes, "é" would come back as "Ã©".
TEST_F(Preferences, OkInTheCurrentDirectoryStoresItAsASystemText) {
  const fs::path here = root_ / "caf\xC3\xA9";
  fs::create_directories(here);
  const testing::ScopedCurrentDirectory in(here);
  DefaultReports prefs;
  prefs.Show(nullptr);
  ASSERT_NE(prefs.window(), nullptr);
  const std::string label = Label(prefs);
  prefs.window()->Click(kOK);
  const std::string system = platform::PathMapper::ToSystem(here);
  EXPECT_EQ(label, system);
  EXPECT_EQ(Stored(), system);
  EXPECT_EQ(platform::HostPath(Stored()), here);
}

TEST_F(Preferences, AStoredDirectoryTheListCannotTakeIsReportedAndTheLoadStops) {
  Store((root_ / "gone").string());
  host_.host.ExpectMessageBox("KVSched").CheckBox([](const ui::MessageBoxCall& b) {
    EXPECT_EQ(b.text, ReportErrorText("Default", "Form_Load", 76, "Path not found"));
    EXPECT_EQ(b.type, kReportErrorStyle);
  });
  DefaultReports prefs;
  prefs.Show(nullptr);
  ASSERT_NE(prefs.window(), nullptr);
  EXPECT_EQ(Label(prefs), "");
  prefs.window()->Click(kCancel);
  EXPECT_EQ(Stored(), (root_ / "gone").string());
}

TEST_F(Preferences, ViewPreferencesShowsItWithoutWaitingAndAgainAfterItClosed) {
  Store(reportDir());
  FormMain form;
  host_.host.ExpectDialog(std::string(kMainWindowTemplate))
      .Do([&](ui::Dialog& d) {
        EXPECT_TRUE(d.ChooseMenu(kMnuViewPreferences));
        ASSERT_NE(form.preferences(), nullptr);
        ui::Dialog* prefs = form.preferences()->window();
        ASSERT_NE(prefs, nullptr);
        EXPECT_EQ(prefs->owner(), &d);
        // The main window stays usable meanwhile.
        EXPECT_TRUE(d.enabled());
        prefs->Click(kCancel);
        EXPECT_EQ(form.preferences()->window(), nullptr);
        EXPECT_TRUE(d.ChooseMenu(kMnuViewPreferences));
        ASSERT_NE(form.preferences()->window(), nullptr);
      })
      .Close();  // the preferences go with the window
  form.Run();
  EXPECT_EQ(host_.host.shown(),
            (std::vector<std::string>{"dialog FORMMAIN", "modeless DEFAULTREPORTS",
                                      "modeless DEFAULTREPORTS"}));
  EXPECT_EQ(Stored(), reportDir());
}

}  // namespace
}  // namespace ktw::scheduler
