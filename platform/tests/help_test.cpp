// The help service: what is recorded, and what is opened with and without a desktop.
#include "platform/help.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace ktw::platform {
namespace {

// DISPLAY and WAYLAND_DISPLAY as the case wants them, the real ones back at the end.
class ScopedDesktop {
 public:
  // Both variables are saved and cleared, so the argument alone decides whether there is a
  // desktop, whatever session runs the tests. With null neither is set.
  explicit ScopedDesktop(const char* display) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      const char* v = getenv(name);
      saved_.push_back({name, v ? v : "", v != nullptr});
      unsetenv(name);
    }
    if (display) setenv("DISPLAY", display, 1);
  }
  // A variable that was unset is removed again, not set to an empty string; had keeps the two
  // cases apart.
  ~ScopedDesktop() {
    for (const auto& s : saved_)
      if (s.had)
        setenv(s.name, s.value.c_str(), 1);
      else
        unsetenv(s.name);
  }

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool had;
  };
  std::vector<Saved> saved_;
};

// Replaces the desktop opener with one that notes each path in opened_ and returns opener_works_,
// so no real viewer starts.
class Help : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearHelpCalls();
    SetHelpOpener([this](const std::string& p) {
      opened_.push_back(p);
      return opener_works_;
    });
  }
  void TearDown() override {
    // The opener captures this fixture, so it must be removed before the fixture is destroyed.
    SetHelpOpener({});
    ClearHelpCalls();
  }
  std::vector<std::string> opened_;
  bool opener_works_ = true;
};

TEST_F(Help, EveryCallIsRecordedAndOnlyADesktopOpensTheFile) {
  struct Case {
    const char* what;
    const char* display;  // null: no desktop
    uint32_t command;
    bool opens, taken;
  } cases[] = {
      {"contents on a desktop", ":0", HELP_CONTENTS, true, true},
      {"a context on a desktop", ":0", HELP_CONTEXT, true, true},
      {"quit never opens", ":0", HELP_QUIT, false, true},
      {"no desktop: recorded only", nullptr, HELP_CONTENTS, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedDesktop desktop(c.display);
    // Calls pile up across cases, and the comparison below expects exactly one.
    ClearHelpCalls();
    opened_.clear();
    EXPECT_EQ(WinHelp("/opt/ktw/SCHEDULE.HLP", c.command, 42), c.taken);
    EXPECT_EQ(HelpCalls(),
              (std::vector<HelpCall>{{"/opt/ktw/SCHEDULE.HLP", c.command, 42, c.opens}}));
    EXPECT_EQ(opened_.size(), c.opens ? 1u : 0u);
  }
}

TEST_F(Help, AnOpenerThatFailsIsRecordedAsNotOpened) {
  ScopedDesktop desktop(":0");
  opener_works_ = false;
  // Unlike a missing desktop, where the call still returns true, a failing opener makes it return
  // false.
  EXPECT_FALSE(WinHelp("/opt/ktw/SCHEDULE.HLP", HELP_CONTENTS, 0));
  ASSERT_EQ(HelpCalls().size(), 1u);
  EXPECT_FALSE(HelpCalls()[0].opened);
}

TEST_F(Help, OnlyTheMostRecentCallsAreKept) {
  ScopedDesktop desktop(nullptr);
  // Three calls too many, with data counting from 0: the calls with 0, 1 and 2 drop out, so the
  // oldest kept has 3 and the newest kHelpCallsKept + 2.
  for (uintptr_t i = 0; i < kHelpCallsKept + 3; ++i) WinHelp("a.hlp", HELP_CONTEXT, i);
  ASSERT_EQ(HelpCalls().size(), kHelpCallsKept);
  EXPECT_EQ(HelpCalls().front().data, 3u);
  EXPECT_EQ(HelpCalls().back().data, kHelpCallsKept + 2);
}

}  // namespace
}  // namespace ktw::platform
