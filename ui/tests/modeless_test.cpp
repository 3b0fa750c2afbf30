// Modeless windows beside the program's own work: shown without a loop, kept alive by the
// pump (timers and scripted input), out of reach once destroyed, and alive under a modal
// dialog. On a manual clock, so that waiting costs nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "ui/headless_host.h"
#include "ui/modal.h"
#include "ui/modeless.h"
#include "ui/testing/scripted_gtest.h"
#include "ui/window.h"

using namespace ktw::ui;

namespace {

constexpr int kLabel = 10;
constexpr int kStop = 11;
constexpr int kTick = 1;
constexpr int kTickMs = 1000;

const TemplateRegistrar kMeter{
    DialogTemplate{"MODELESS_METER",
                   "Meter",
                   {0, 0, 100, 40},
                   {
                       {kLabel, WindowClass::Static, "", {5, 5, 90, 8}},
                       {kStop, WindowClass::PushButton, "&Stop", {30, 20, 40, 14}},
                   }}};
const TemplateRegistrar kAsk{
    DialogTemplate{"MODELESS_ASK",
                   "Ask",
                   {0, 0, 100, 40},
                   {{IDOK, WindowClass::DefaultButton, "OK", {30, 20, 40, 14}}}}};

// Counts its ticks into the label; Stop ends it (which, modeless, only hides it).
struct Meter : DialogHandler {
  int ticks = 0, inits = 0, destroyed = 0;
  std::vector<int> commands;
  bool OnInit(Dialog& d) override {
    ++inits;
    d.SetTimer(kTick, kTickMs);
    return false;
  }
  void OnTimer(Dialog& d, int) override { d.Child(kLabel)->SetText(std::to_string(++ticks)); }
  bool OnCommand(Dialog& d, int id, int) override {
    commands.push_back(id);
    if (id == kStop) d.EndDialog(kStop);
    return true;
  }
  void OnDestroy(Dialog&) override { ++destroyed; }
};

struct Plain : DialogHandler {};

class Modeless : public ::testing::Test {
 protected:
  void SetUp() override { ktw::platform::SetClock(&clock_); }
  void TearDown() override { ktw::platform::SetClock(nullptr); }
  void Advance(int ms) { clock_.Advance(std::chrono::milliseconds(ms)); }
  ktw::platform::ManualClock clock_{std::chrono::system_clock::time_point{}};
};

TEST_F(Modeless, LivesOnThePumpUntilDestroyed) {
  TestHost t;
  Meter m;
  auto w = ModelessDialog::Create(&m, "MODELESS_METER");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(m.inits, 1);
  EXPECT_FALSE(w->shown());  // made hidden: its owner shows it
  EXPECT_TRUE(t.host.shown().empty());
  w->Show();
  EXPECT_EQ(t.host.shown(), (std::vector<std::string>{"modeless MODELESS_METER"}));
  EXPECT_EQ(ModalDepth(), 0);  // nothing runs it: Create and Show returned

  w->dialog().PostCommand(kLabel);
  EXPECT_TRUE(m.commands.empty());  // posted: it waits for the pump
  PumpMessages();
  EXPECT_EQ(m.commands, (std::vector<int>{kLabel}));
  EXPECT_EQ(m.ticks, 0);  // not due yet
  Advance(kTickMs);
  PumpMessages();
  EXPECT_EQ(w->dialog().Child(kLabel)->text(), "1");

  w->Destroy();
  EXPECT_EQ(m.destroyed, 1);
  EXPECT_TRUE(ModelessDialogs().empty());
  Advance(kTickMs);
  PumpMessages();
  EXPECT_EQ(m.ticks, 1);  // a destroyed window's timer is gone with it
  w.reset();
  EXPECT_EQ(m.destroyed, 1);  // once only
}

TEST_F(Modeless, ScriptedInputArrivesAtThePumpPoints) {
  TestHost t;
  Meter m;
  t.host.AtPump("MODELESS_METER").Check([](const Dialog& d) { EXPECT_TRUE(d.visible()); });
  t.host.AtPump("modeless_meter").Click(kStop);
  auto w = ModelessDialog::Create(&m, "MODELESS_METER");
  w->Show();
  PumpMessages();
  EXPECT_TRUE(m.commands.empty());
  EXPECT_EQ(t.host.pending(), 0u);
  PumpMessages();
  EXPECT_EQ(m.commands, (std::vector<int>{kStop}));
  // It ended itself: hidden, but alive until its owner destroys it.
  EXPECT_FALSE(w->shown());
  EXPECT_FALSE(w->destroyed());
  EXPECT_EQ(m.destroyed, 0);
}

TEST_F(Modeless, APumpPointWithoutItsWindowWaitsForALaterOne) {
  ScriptedHost host([](const std::string&) {});
  ScopedHost scope(host);
  Meter m;
  host.AtPump("MODELESS_METER").Click(kStop);
  PumpMessages();  // no such window yet
  EXPECT_EQ(host.failures().size(), 0u);
  auto w = ModelessDialog::Create(&m, "MODELESS_METER");
  w->Show();
  w->dialog().Child(kStop)->Enable(false);
  PumpMessages();
  ASSERT_EQ(host.failures().size(), 1u);  // a disabled button takes no click
  EXPECT_NE(host.failures()[0].find("cannot click 11"), std::string::npos);
}

TEST_F(Modeless, AnExpectationNeverPumpedFails) {
  std::vector<std::string> failures;
  {
    ScriptedHost host([&](const std::string& f) { failures.push_back(f); });
    host.AtPump("MODELESS_METER").Click(kStop);
  }
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("never pumped"), std::string::npos);
}

TEST_F(Modeless, ItsTimersKeepFiringUnderAModalDialog) {
  TestHost t;
  Meter m;
  auto w = ModelessDialog::Create(&m, "MODELESS_METER");
  w->Show();
  Plain p;
  t.host.ExpectDialog("MODELESS_ASK").Wait(3 * kTickMs).Do([](Dialog& d) { d.EndDialog(IDOK); });
  EXPECT_EQ(RunDialog(&p, "MODELESS_ASK", nullptr, 0), IDOK);
  EXPECT_EQ(m.ticks, 3);
}

TEST_F(Modeless, HeadlessLogsShowAndHideAndGivesNoInput) {
  std::vector<std::string> log;
  HeadlessHost host([&](const std::string& l) { log.push_back(l); });
  ScopedHost scope(host);
  Meter m;
  {
    auto w = ModelessDialog::Create(&m, "MODELESS_METER");
    w->Show();
    w->Show();  // already shown: told once
    PumpMessages();
  }
  EXPECT_TRUE(m.commands.empty());
  EXPECT_EQ(m.destroyed, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"modeless dialog MODELESS_METER \"Meter\" shown",
                                           "modeless dialog MODELESS_METER \"Meter\" hidden"}));
}

TEST_F(Modeless, AnUnknownTemplateOrARefusalMakesNothing) {
  TestHost t;
  Meter m;
  EXPECT_EQ(ModelessDialog::Create(&m, "NO_SUCH_TEMPLATE"), nullptr);
  t.host.ExpectDialog("MODELESS_METER").Refuse();
  EXPECT_EQ(ModelessDialog::Create(&m, "MODELESS_METER"), nullptr);
  EXPECT_EQ(m.inits, 0);
  EXPECT_TRUE(ModelessDialogs().empty());
}

}  // namespace
