// The choice every program makes at start: the option when one is given, else the desktop
// when a display is there, else headless; the option leaves the program's arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace ktw::ui
