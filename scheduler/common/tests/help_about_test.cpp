// The help file each edition finds, over a test registry and folders of the test's root, with
// the stand-ins of the outside libraries; the about box of each edition.
#include "scheduler/common/help_about.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/module.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/roots.h"
#include "scheduler/store/testing/store_test.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::scheduler {
namespace {

TEST(TrimAtNullTest, CutsAtTheFirstNulAndTrimsBlanks) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"C:\\HELP\\", "C:\\HELP\\"},
      {std::string("  C:\\HELP\\ \0junk", 16), "C:\\HELP\\"},
      {std::string("\0C:\\HELP\\", 9), ""},
      {" \t spaced \r\n", "spaced"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimAtNull(c.in), c.out) << c.in;
}

class HelpAndAbout : public testing::StoreTest {
 protected:
  void TearDown() override {
    unsetenv("KTW_TEST_HELP_DIRECTORY");
    unsetenv("KTW_TEST_ABOUT_LOG");
    StoreTest::TearDown();
  }
  static void SetAppPath(std::string_view exe, const std::string& dir) {
    ASSERT_TRUE(platform::Registry::Update([&](platform::Registry& r) {
      r.SetValue(std::string("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                             "App Paths\\") +
                     std::string(exe),
                 "Path", dir);
    }));
  }
  const std::filesystem::path standIns{KTW_OUTSIDE_STAND_INS};
};

TEST_F(HelpAndAbout, TheHelpFileIsFoundWhereTheEditionLooksOrNamedAlone) {
  const std::filesystem::path older = root_ / "kvwrun";
  const std::filesystem::path empty = root_ / "ktwrun";
  std::filesystem::create_directories(older);
  std::filesystem::create_directories(empty);
  // SCHEDULE.HLP beside the program only when the build put one there.
  const std::string beside = (platform::ProgramDir() / "SCHEDULE.HLP").string();
  const std::string besideOrAlone = std::filesystem::exists(beside) ? beside : "SCHEDULE.HLP";

  // Nothing registered, no help-directory library.
  EXPECT_EQ(platform::HostPath(FindHelpFile(0)), besideOrAlone);
  EXPECT_EQ(FindHelpFile(1), "SCHEDULE.HLP");
  SetAppPath(kOlderRuntimeProgram, older.string());
  EXPECT_EQ(FindHelpFile(1), "SCHEDULE.HLP");  // the folder, but not the file
  std::ofstream(older / "SCHEDULE.HLP") << "help";
  EXPECT_EQ(platform::HostPath(FindHelpFile(1)), older / "SCHEDULE.HLP");
  EXPECT_EQ(platform::HostPath(FindHelpFile(0)), besideOrAlone);  // the older folder is not 0's

  // The runtime program's folder without the library: the program's own folder is tried.
  setenv("KTW_TEST_HELP_DIRECTORY", "/srv/help/", 1);
  SetAppPath(kRuntimeProgram, empty.string());
  EXPECT_EQ(platform::HostPath(FindHelpFile(0)), besideOrAlone);
  // With the library there, the folder it names, blanks trimmed, whether or not it holds the
  // file: the library is trusted to know.
  SetAppPath(kRuntimeProgram, standIns.string());
  setenv("KTW_TEST_HELP_DIRECTORY", "  /srv/help/  ", 1);
  EXPECT_EQ(FindHelpFile(0), "/srv/help/SCHEDULE.HLP");
  // A library that names no folder counts as none.
  unsetenv("KTW_TEST_HELP_DIRECTORY");
  EXPECT_EQ(platform::HostPath(FindHelpFile(0)), besideOrAlone);
  EXPECT_EQ(platform::HostPath(FindHelpFile(1)), older / "SCHEDULE.HLP");
}

TEST_F(HelpAndAbout, EditionZeroShowsTheLibrarysBoxOrNothingAndEditionOneItsOwn) {
  ui::TestHost t;
  ui::Window window(0, ui::WindowClass::Dialog);
  const std::filesystem::path log = root_ / "about.log";
  setenv("KTW_TEST_ABOUT_LOG", log.c_str(), 1);

  // Absent by default: nothing is shown, and no box of the program's own either.
  EXPECT_EQ(ShowAbout(0, &window, "KVSched", "The editor."), AboutShown::Nothing);
  SetAppPath(kRuntimeProgram, (root_ / "nothing-here").string());
  EXPECT_EQ(ShowAbout(0, &window, "KVSched", "The editor."), AboutShown::Nothing);
  EXPECT_FALSE(std::filesystem::exists(log));

  // A file of the library's name that the loader refuses counts as no library.
  const std::filesystem::path broken = root_ / "broken";
  std::filesystem::create_directories(broken);
  std::ofstream(broken / platform::ArtifactName(kAboutLibrary)) << "not a library";
  SetAppPath(kRuntimeProgram, broken.string());
  EXPECT_EQ(ShowAbout(0, &window, "KVSched", "The editor."), AboutShown::Nothing);
  EXPECT_FALSE(std::filesystem::exists(log));

  // A relative folder is never looked up, not even where the current directory holds the
  // library.
  {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(standIns);
    SetAppPath(kRuntimeProgram, ".");
    const AboutShown shown = ShowAbout(0, &window, "KVSched", "The editor.");
    std::filesystem::current_path(previous);
    EXPECT_EQ(shown, AboutShown::Nothing);
    EXPECT_FALSE(std::filesystem::exists(log));
  }

  SetAppPath(kRuntimeProgram, standIns.string());
  EXPECT_EQ(ShowAbout(0, &window, "KVSched", "The editor."), AboutShown::Library);
  std::string line;
  std::getline(std::ifstream(log), line);
  EXPECT_EQ(line, "box 5");

  t.host.ExpectMessageBox("About KVSched").CheckBox([](const ui::MessageBoxCall& c) {
    EXPECT_EQ(c.text, AboutText("KVSched", "The editor."));
    EXPECT_EQ(c.text.rfind("KVSched\r\nThe editor.\r\n", 0), 0u);
  });
  EXPECT_EQ(ShowAbout(1, &window, "KVSched", "The editor."), AboutShown::OwnBox);
}

}  // namespace
}  // namespace ktw::scheduler
