// The choice every program makes at start: the option when one is given, else the desktop
// when a display is there, else headless; the option leaves the program's arguments. A display
// that cannot be opened ends no program: it runs headless, or says why it cannot run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "ui_qt/host_choice.h"

namespace ktw::ui {
namespace {

TEST(HostChoice, TheOptionWinsThenTheDisplayDecides) {
  struct Case {
    std::optional<HostKind> option;
    const char* display;
    const char* wayland;
    HostKind chosen;
  };
  const std::vector<Case> cases = {
      {std::nullopt, nullptr, nullptr, HostKind::Headless},
      {std::nullopt, "", "", HostKind::Headless},  // set but empty: no display
      {std::nullopt, ":0", nullptr, HostKind::Desktop},
      {std::nullopt, nullptr, "wayland-0", HostKind::Desktop},
      {HostKind::Headless, ":0", "wayland-0", HostKind::Headless},
      {HostKind::Desktop, nullptr, nullptr, HostKind::Desktop},  // offscreen, for one
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseHostKind(c.option, c.display, c.wayland), c.chosen)
        << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-");
}

TEST(HostChoice, OnlyTheTwoHostsAreUnderstood) {
  EXPECT_EQ(ParseHostOption("--host=desktop").kind, HostKind::Desktop);
  EXPECT_EQ(ParseHostOption("--host=headless").kind, HostKind::Headless);
  const HostOption bad = ParseHostOption("--host=Desktop");
  EXPECT_FALSE(bad.kind);
  EXPECT_EQ(bad.error, "unknown host \"Desktop\" (desktop or headless)");
  EXPECT_FALSE(IsHostOption("--hostname=x"));
  EXPECT_FALSE(IsHostOption("StopNow"));
}

TEST(HostChoice, TheOptionLeavesTheArgumentsAndTheHostIsInstalled) {
  std::string a0 = "kvbgsch", a1 = "--host=headless", a2 = "StopNow", a3 = "x";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  int argc = 4;
  {
    std::vector<std::string> logged;
    ProgramHost host(argc, argv, [&](const std::string& l) { logged.push_back(l); });
    EXPECT_EQ(host.kind(), HostKind::Headless);
    EXPECT_TRUE(host.error().empty());
    EXPECT_EQ(&CurrentHost(), &host.host());
    CurrentHost().MessageBox(nullptr, "text", "caption", MB_OK);
    EXPECT_EQ(logged.size(), 1u);  // the program's own log sink
    ASSERT_EQ(argc, 3);
    EXPECT_STREQ(argv[1], "StopNow");
    EXPECT_STREQ(argv[2], "x");
    EXPECT_EQ(argv[3], nullptr);
  }
  EXPECT_NE(dynamic_cast<HeadlessHost*>(&CurrentHost()), nullptr);  // the default again
}

TEST(HostChoice, AnUnknownHostIsReportedAndTheProgramStillHasOne) {
  // Headless named as well, so that no display the run may have is opened.
  std::string a0 = "ktw-ctlprops", a1 = "--host=tty", a2 = "f.ctl", a3 = "--host=headless";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  int argc = 4;
  ProgramHost host(argc, argv, [](const std::string&) {});
  EXPECT_EQ(host.error(), "unknown host \"tty\" (desktop or headless)");
  EXPECT_EQ(host.kind(), HostKind::Headless);
  EXPECT_EQ(argc, 2);
  EXPECT_STREQ(argv[1], "f.ctl");
}

namespace fs = std::filesystem;

// A display number nothing listens on: neither its socket nor its lock file is there.
std::string DeadDisplay() {
  for (int n = 90;; ++n)
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return ":" + std::to_string(n);
}

TEST(HostChoice, ADisplayThatCannotBeOpenedGivesTheHeadlessHostOrAClearError) {
  // Whether a run with a display of its own or none starts the tests, the program sees only
  // the display each case names.
  const fs::path scratch =
      fs::temp_directory_path() / ("ktw-host-choice-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  const std::string dead = DeadDisplay();
  struct Case {
    const char* what;
    std::string display;  // empty: not set
    std::vector<std::string> args;
    int code;
    std::string said;
  } cases[] = {
      {"a dead display",
       dead,
       {},
       0,
       "no desktop (the display DISPLAY=" + dead + " cannot be opened): running without windows"},
      {"the desktop asked for on a dead display",
       dead,
       {"--host=desktop"},
       2,
       "no desktop: the display DISPLAY=" + dead + " cannot be opened"},
      {"the desktop asked for without a display",
       "",
       {"--host=desktop"},
       2,
       "no desktop: no display is set (DISPLAY)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path log = scratch / "stderr.txt";
    std::vector<std::string> argv{"/usr/bin/env", "-u", "QT_QPA_PLATFORM", "-u", "WAYLAND_DISPLAY"};
    if (c.display.empty())
      argv.insert(argv.end(), {"-u", "DISPLAY"});
    else
      argv.push_back("DISPLAY=" + c.display);
    argv.insert(argv.end(),
                {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$PROGRAM_LOG\"", KTW_SHOW_CHOOSER});
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back((scratch / "lib").string());
    platform::SpawnOptions options;
    options.setEnv = {{"PROGRAM_LOG", log.string()}, {"KTW_ROOT", (scratch / "root").string()}};
    std::error_code ec;
    auto p = platform::Process::Spawn(argv, options, ec);
    ASSERT_TRUE(p) << ec.message();
    int code = -1;
    ASSERT_TRUE(p->Wait(60000, &code));
    std::ifstream in(log);
    std::stringstream said;
    said << in.rdbuf();
    EXPECT_EQ(code, c.code) << said.str();
    EXPECT_NE(said.str().find(c.said), std::string::npos) << said.str();
  }
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace ktw::ui
